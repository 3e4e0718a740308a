#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small WAVE files of every layout the reader
walks (canonical, fact, LIST of odd and even size, a longer fmt, mono and stereo) and broken
ones (truncated, bytes appended, data claiming more than the file holds, other formats).

Usage: make_seeds.py OUTPUT_DIR   (writes a folder of seeds per target)
"""
import os
import struct
import sys


def chunk(cid, body, pad=True):
    data = cid + struct.pack("<I", len(body)) + body
    if pad and len(body) % 2:
        data += b"\0"
    return data


def fmt(channels=2, rate=8000, bits=16, tag=1, extra=b"", block=None):
    block = block if block is not None else channels * bits // 8
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits) + extra
    return chunk(b"fmt ", body)


def audio(nbytes, seed=1):
    return bytes((i * 7 + seed * 13 + (i >> 8)) & 0xFF for i in range(nbytes))


def riff(body, trailing=b"", riff_size=None):
    size = len(body) + 4 if riff_size is None else riff_size
    return b"RIFF" + struct.pack("<I", size) + b"WAVE" + body + trailing


def wave_files():
    mono = audio(1600)  # 0.1 s at 8000 Hz
    stereo = audio(3200 + 2)  # a trailing incomplete frame
    files = {
        "canonical_mono": riff(fmt(1) + chunk(b"data", mono)),
        "canonical_stereo": riff(fmt(2) + chunk(b"data", stereo)),
        "fact": riff(fmt(2) + chunk(b"fact", struct.pack("<I", 800)) + chunk(b"data", stereo)),
        "list_even": riff(fmt(1) + chunk(b"LIST", b"INFOISFT" + b"clipwerk") + chunk(b"data", mono)),
        "list_odd_padded": riff(fmt(1) + chunk(b"LIST", b"INFOISFTabc") + chunk(b"data", mono)),
        "list_odd_unpadded": riff(fmt(1) + chunk(b"LIST", b"INFOISFTabc", pad=False)
                                  + chunk(b"data", mono)),
        "fmt18": riff(fmt(2, extra=b"\0\0") + chunk(b"data", stereo)),
        "mono_block4": riff(fmt(1, block=4) + chunk(b"data", mono)),
        "stereo_block2": riff(fmt(2, block=2) + chunk(b"data", stereo)),
        "data_then_list": riff(fmt(2) + chunk(b"data", stereo) + chunk(b"LIST", b"INFO")),
        "data_claims_more": riff(fmt(1) + b"data" + struct.pack("<I", 4000) + mono),
        "odd_data": riff(fmt(1) + chunk(b"data", mono + b"\x01")),
        "empty_data": riff(fmt(1) + chunk(b"data", b"")),
        "junk_before_fmt": riff(chunk(b"JUNK", b"\0" * 6) + fmt(1) + chunk(b"data", mono)),
        "eight_bit": riff(fmt(1, bits=8) + chunk(b"data", mono)),
        "float": riff(fmt(2, bits=32, tag=3) + chunk(b"data", stereo)),
        "six_channels": riff(fmt(6) + chunk(b"data", stereo)),
        "trailing_bytes": riff(fmt(1) + chunk(b"data", mono), trailing=b"tail"),
        "no_data": riff(fmt(1) + chunk(b"LIST", b"INFO")),
    }
    canonical = files["canonical_stereo"]
    for cut in (4, 12, 30, 40, 44, 300):
        files["truncated_%d" % cut] = canonical[:cut]
    return files


def extensible(channels, bits, valid, mask, sub=1, rate=48000):
    block = channels * bits // 8
    body = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * block, block, bits, 22, valid,
                       mask)
    body += struct.pack("<I", sub) + bytes([0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return chunk(b"fmt ", body)


def layout_files():
    """What the layout reader alone takes: RF64, extensible formats, metadata before fmt."""
    stereo = audio(3200)
    bext = b"take".ljust(338, b"\0") + struct.pack("<Q", 48000 * 3600) + b"\1".ljust(256, b"\0")
    cue = struct.pack("<I", 2) + b"".join(
        struct.pack("<II4sIII", i, f, b"data", 0, 0, f) for i, f in ((1, 10), (2, 500)))
    adtl = b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"one\0") + chunk(
        b"labl", struct.pack("<I", 2) + b"two\0")
    ds64 = chunk(b"ds64", struct.pack("<QQQI", 0, len(stereo), 800, 0))
    rf64 = b"RF64" + b"\xff" * 4 + b"WAVE" + ds64 + fmt(2) + b"data" + b"\xff" * 4 + stereo
    rf64 = rf64[:20] + struct.pack("<Q", len(rf64) - 8) + rf64[28:]
    return {
        "bwf": riff(chunk(b"JUNK", b"\0" * 28) + chunk(b"bext", bext) + chunk(b"iXML", b"<x/>\n")
                    + fmt(2) + chunk(b"data", stereo)),
        "cue_labels": riff(fmt(2) + chunk(b"data", stereo) + chunk(b"cue ", cue)
                           + chunk(b"LIST", adtl) + chunk(b"LIST", b"INFOINAM" + struct.pack("<I", 2) + b"x\0")),
        "ext24_six": riff(extensible(6, 24, 20, 0x3F) + chunk(b"data", stereo)),
        "ext_float": riff(extensible(2, 32, 32, 3, sub=3) + chunk(b"fact", struct.pack("<I", 400))
                          + chunk(b"data", stereo)),
        "id3v1": riff(fmt(2) + chunk(b"data", stereo), trailing=b"TAG".ljust(128, b" ")),
        "rf64": rf64,
    }


def job_prefix(flags, lengths, divide_fault=0, combine_fault=0):
    return bytes([flags, divide_fault, combine_fault]) + struct.pack("<3H", *lengths)


def main():
    out = sys.argv[1]
    files = wave_files()
    header_dir = os.path.join(out, "header_fuzzer")
    job_dir = os.path.join(out, "job_fuzzer")
    os.makedirs(header_dir, exist_ok=True)
    os.makedirs(job_dir, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(header_dir, name + ".wav"), "wb") as f:
            f.write(data)
    layout_dir = os.path.join(out, "layout_fuzzer")
    os.makedirs(layout_dir, exist_ok=True)
    for name, data in list(files.items()) + list(layout_files().items()):
        with open(os.path.join(layout_dir, name + ".wav"), "wb") as f:
            f.write(data)
    # Flags: 1 three pieces, 2 divide in place, 4 combine in place, 8 stop the divide,
    # 16 stop the combine, 32 a short write instead of a failure.
    prefixes = {
        "plain": job_prefix(0, (40, 30, 0)),
        "three": job_prefix(1, (30, 30, 10)),
        "in_place": job_prefix(2 | 4, (50, 20, 0)),
        "three_in_place": job_prefix(1 | 2 | 4, (20, 20, 20)),
        "stopped": job_prefix(8 | 16, (40, 0, 0)),
        "empty_piece": job_prefix(1, (0, 30, 0)),
        "too_long": job_prefix(0, (60000, 60000, 0)),
        "fault": job_prefix(1, (30, 30, 0), divide_fault=20, combine_fault=25),
        "short_write": job_prefix(32 | 2 | 4, (30, 30, 0), divide_fault=22, combine_fault=22),
    }
    chosen = ["canonical_mono", "canonical_stereo", "fact", "list_odd_padded", "list_even",
              "data_then_list", "data_claims_more", "odd_data", "truncated_44"]
    cue_dir = os.path.join(out, "cue_fuzzer")
    os.makedirs(cue_dir, exist_ok=True)
    sheets = {
        "album": b'PERFORMER "Band"\r\nTITLE "Album"\r\nFILE "a.wav" WAVE\r\n'
                 b'  TRACK 01 AUDIO\r\n    TITLE "One: Two?"\r\n    INDEX 01 00:00:00\r\n'
                 b'  TRACK 02 AUDIO\r\n    PERFORMER "Guest"\r\n    INDEX 00 00:03:10\r\n'
                 b'    INDEX 01 00:04:00\r\n',
        "hidden_track": b'FILE a.wav WAVE\nTRACK 1 AUDIO\nINDEX 00 0:0:0\nINDEX 01 00:02:00\n'
                        b'TRACK 2 AUDIO\nINDEX 01 00:05:00\n',
        "latin1": b'\xef\xbb\xbfFILE "caf\xe9.wav" WAVE\nTRACK 01 AUDIO\nTITLE "Caf\xe9 CON"\n'
                  b'INDEX 01 00:00:00\n',
        "lengths": b"# list\n1:00\n90.5s, 2000\n44100f\n",
    }
    for name, data in sheets.items():
        with open(os.path.join(cue_dir, name + ".cue"), "wb") as f:
            f.write(data)
    for pname, prefix in prefixes.items():
        for fname in chosen:
            with open(os.path.join(job_dir, "%s_%s" % (pname, fname)), "wb") as f:
                f.write(prefix + files[fname])


if __name__ == "__main__":
    main()
