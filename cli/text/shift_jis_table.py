#!/usr/bin/env python3
"""Writes the Shift-JIS (Windows code page 932) double-byte table that cli/text/charsets.cpp
includes: for each lead byte 0x81-0x9F, 0xE0-0xFC and trail byte 0x40-0x7E, 0x80-0xFC, the
character's code point, or 0 where the pair is no character. Python's codec is the source."""
import sys

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))


def code_point(lead, trail):
    try:
        text = bytes([lead, trail]).decode("cp932")
    except UnicodeDecodeError:
        return 0
    return ord(text) if len(text) == 1 else 0


def main(path):
    values = [code_point(lead, trail) for lead in LEADS for trail in TRAILS]
    lines = ["// Made by cli/text/shift_jis_table.py from Python's cp932 codec; not edited by hand."]
    for start in range(0, len(values), 12):
        lines.append(" ".join("0x%04X," % v for v in values[start:start + 12]))
    with open(path, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
