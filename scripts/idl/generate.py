#!/usr/bin/env python3
"""Makes the C++ of the library's interfaces from its IDL, for the build:

    generate.py IDL RGS_TEMPLATE OUT

writes OUT/include/clipwerk/clipwerk_interface.h (public), OUT/include/clipwerk/interface_guids.h (for guids.cpp, not installed),
OUT/server/type_table_data.h, OUT/server/ClipwerkLib.rgs and OUT/server/registrar_script_text.h.
A file whose text is unchanged is left alone, so that nothing rebuilds for nothing. An IDL it
cannot read stops it with the file and line and a non-zero status."""

import os
import sys

import idl_emit
from idl_parse import IdlError, parse


def write(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".new", "w", encoding="utf-8", newline="\n") as made:
        made.write(text)
    os.replace(path + ".new", path)


def main(argv):
    if len(argv) != 4:
        print("usage: generate.py IDL RGS_TEMPLATE OUT", file=sys.stderr)
        return 2
    idl_path, template, out = argv[1:]
    source = os.path.basename(idl_path)
    try:
        idl = parse(idl_path)
        script = idl_emit.registrar_script(idl_path, idl, template)
        files = {
            "include/clipwerk/clipwerk_interface.h": idl_emit.public_header(idl_path, idl, source),
            "include/clipwerk/interface_guids.h": idl_emit.guid_definitions(idl_path, idl, source),
            "server/type_table_data.h": idl_emit.type_table(idl_path, idl, source),
            "server/ClipwerkLib.rgs": script,
            "server/registrar_script_text.h": idl_emit.registrar_text(script, source),
        }
    except IdlError as error:
        print(error, file=sys.stderr)
        return 1
    except OSError as error:
        print(f"generate.py: {error.filename}: {error.strerror}", file=sys.stderr)
        return 1
    for name, text in files.items():
        write(os.path.join(out, name), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
