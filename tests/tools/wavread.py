#!/usr/bin/env python3
"""Reads a WAVE file with Python's wave module: prints the format and writes the frames raw."""
import sys
import wave

try:
    with wave.open(sys.argv[1], "rb") as w:
        frames = w.readframes(w.getnframes())
        print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
    with open(sys.argv[2], "wb") as out:
        out.write(frames)
except Exception as error:  # report any rejection as one line
    print("error:", str(error).replace("\n", " "))
