#!/usr/bin/env python3
"""Makes the IDL that widl builds the DLL's proxy and stub from, for the Windows build:

    proxy_idl.py IDL OUT

OUT is IDL with every method that takes a window handle made [local] and followed by its
[call_as] form, which carries the handle's value as an unsigned long. The interfaces take the
window as wireHWND holding the handle itself, as their in-apartment callers pass it, while the
marshaling of wireHWND would read the value as a pointer to a remotable handle. The virtual
tables stay as they are; the type library is made from IDL itself, not from OUT. The two
halves of each pair are in server/proxy_stub_window.c."""

import re
import sys

# One method: its attributes, name and parameters (which may hold one level of parentheses).
METHOD = re.compile(r"\[(?P<attributes>[^\[\]]*)\]\s*HRESULT\s+(?P<name>\w+)\("
                    r"(?P<params>(?:[^()]|\([^()]*\))*)\);")


def with_call_as(match):
    if "wireHWND" not in match.group("params"):
        return match.group(0)
    name = match.group("name")
    remote = match.group("params").replace("wireHWND", "unsigned long")
    return (f"[{match.group('attributes')}, local] HRESULT {name}({match.group('params')});\n"
            f"    [call_as({name})] HRESULT Remote{name}({remote});")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as source:
        text = source.read()
    made = METHOD.sub(with_call_as, text)
    if "wireHWND" in text and "call_as(" not in made:
        sys.stderr.write(f"{argv[1]}: a wireHWND outside any method that proxy_idl.py reads\n")
        return 1
    with open(argv[2], "w", encoding="utf-8", newline="\n") as out:
        out.write(made)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
