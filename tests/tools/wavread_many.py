#!/usr/bin/env python3
"""Reads many WAVE files with Python's wave module in one process.

The list file holds one "input<TAB>output" pair a line. For each pair one line is printed, in
order: the format and frame count as the header gives them, then the number of bytes read,
with the frames written raw to the output; or "error: ..." when the module rejects the file.
"""
import sys
import wave


def read_one(source, target):
    try:
        with wave.open(source, "rb") as w:
            frames = w.readframes(w.getnframes())
            fields = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
        with open(target, "wb") as out:
            out.write(frames)
        return "%d %d %d %d %d" % (fields + (len(frames),))
    except Exception as error:  # report any rejection as one line
        return "error: " + str(error).replace("\n", " ")


def main():
    with open(sys.argv[1], encoding="utf-8") as pairs:
        for line in pairs:
            source, target = line.rstrip("\n").split("\t")
            print(read_one(source, target))


main()
