#!/usr/bin/env python3
"""Reads the files that the COM client under Wine left (tests/windows/com_outputs_test.cpp) with
Python's wave module and sox: the pieces hold the source's whole frames in order, about 1 s,
1.5 s and the rest (each cut as the component rounds it), and the combined file holds them all
again."""
import subprocess
import sys
import wave


def frames(path):
    with wave.open(path, "rb") as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 22050), path
        return w.readframes(w.getnframes())


def sox_samples(path):
    return int(subprocess.run(["soxi", "-s", path], check=True, capture_output=True,
                              text=True).stdout)


def main(folder):
    source = frames(f"{folder}/source.wav")
    asked = [88200, 132300, None]  # bytes of 1 s and 1.5 s, then the rest
    offset = 0
    for i in range(3):
        piece = f"{folder}/p{i + 1}.wav"
        audio = frames(piece)
        if asked[i] is not None:
            assert abs(len(audio) - asked[i]) <= 64, f"{piece}: {len(audio)} bytes for {asked[i]}"
        assert audio == source[offset:offset + len(audio)], f"{piece}: other audio than the source's"
        assert sox_samples(piece) == len(audio) // 4, f"{piece}: sox counts otherwise"
        offset += len(audio)
    assert offset == len(source), "the pieces do not hold all of the source's audio"
    joined = f"{folder}/joined.wav"
    assert frames(joined) == source, f"{joined}: other audio than the source's"
    assert sox_samples(joined) == len(source) // 4, f"{joined}: sox counts otherwise"
    print("the COM client's files read as expected by Python's wave and sox")


if __name__ == "__main__":
    main(sys.argv[1])
