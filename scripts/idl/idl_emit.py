"""Writes the C++ that the build makes from the IDL: the public declaration of the interfaces
with their method lists, the GUID definitions, the type table behind IDispatch on systems
without oleaut32, and the registrar script with the IDL's GUIDs filled in."""

import re

from idl_model import (BASE_SLOTS, cpp_name, default_interface, dispids, generated_interfaces,
                       guids, help_of, version_of)
from idl_parse import IdlError
from idl_types import TYPES

BANNER = ("// Made by the build from {source} (scripts/idl/generate.py): edit that file, not "
          "this one.\n")

# What the type table cannot serve yet: a method of the default interface with any of these
# attributes, on itself or on a parameter, needs the table and the dispatch code extended first.
UNSERVED_METHOD = ("propget", "propput", "propputref", "vararg")
UNSERVED_PARAM = ("out", "retval", "optional", "defaultvalue", "lcid")


def cpp_params(method):
    return ", ".join(f"{TYPES[p.type].cpp} {p.name}" for p in method.params)


def declaration(method, prefix, suffix, indent):
    head = f"{indent}{prefix}{cpp_name(method)}("
    params = cpp_params(method)
    line = f"{head}{params}){suffix}"
    if len(line) <= 100:
        return line + "\n"
    pad = " " * len(head)
    parts = [f"{TYPES[p.type].cpp} {p.name}" for p in method.params]
    return head + (",\n" + pad).join(parts) + f"){suffix}\n"


def methods_macro(interface):
    name = f"CLIPWERK_{interface.name.upper()}_METHODS"
    rows = []
    for method in interface.methods:
        args = ", ".join(p.name for p in method.params)
        types = ", ".join(TYPES[p.type].cpp for p in method.params)
        rows.append(f"    X({cpp_name(method)}, ({cpp_params(method)}), ({args}), ({types}))")
    body = " \\\n".join(rows) if rows else ""
    return (f"// The methods of {interface.name} in virtual-table order, each as\n"
            f"// X(name, (parameters), (arguments), (parameter types)).\n"
            f"#define {name}(X) \\\n{body}\n")


def public_header(path, idl, source):
    out = [BANNER.format(source=source),
           "// The interfaces of the type library as C++ declares them, their GUIDs, and one list "
           "of the\n// methods of each for the code that implements, forwards or dispatches "
           "them.\n#pragma once\n\n#include \"clipwerk/types.h\"\n#include \"clipwerk/unknown.h\""
           "\n"]
    for interface in generated_interfaces(path, idl):
        out.append("\n" + methods_macro(interface))
        help_text = help_of(interface)
        out.append(f"\n// {interface.name}" + (f": {help_text}" if help_text else "") + "\n")
        out.append(f"struct {interface.name} : {interface.base} {{\n")
        for method in interface.methods:
            out.append(declaration(method, "virtual HRESULT STDMETHODCALLTYPE ", " = 0;", "    "))
        out.append(f"\nprotected:\n    ~{interface.name}() = default;\n}};\n")
    out.append("\n")
    for name, _ in guids(path, idl):
        kind = "GUID" if name.startswith("LIBID_") else name.split("_")[0].lstrip("D")
        out.append(f"extern \"C\" CLIPWERK_API const {kind} {name};\n")
    return "".join(out)


def guid_initializer(text):
    parts = text.split("-")
    tail = parts[3] + parts[4]
    bytes_ = ", ".join(f"0x{tail[i:i + 2]}" for i in range(0, 16, 2))
    return f"{{0x{parts[0]}, 0x{parts[1]}, 0x{parts[2]}, {{{bytes_}}}}}"


def guid_definitions(path, idl, source):
    out = [BANNER.format(source=source),
           "// The definitions of the type library's GUIDs, for one source file to include.\n"
           "#pragma once\n\n#include \"clipwerk/clipwerk.h\"\n\nextern \"C\" {\n"]
    for name, text in guids(path, idl):
        kind = "GUID" if name.startswith("LIBID_") else name.split("_")[0].lstrip("D")
        out.append(f"// {{{text}}}\nconst {kind} {name} = {guid_initializer(text)};\n")
    out.append("}\n")
    return "".join(out)


def wide(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return f'OLESTR("{escaped}")'


def check_served(path, interface):
    for method in interface.methods:
        for name in UNSERVED_METHOD:
            if method.attribute(name) is not None:
                raise IdlError(path, method.line, f"[{name}] on {method.name}: the type table "
                               "does not serve it yet")
        for param in method.params:
            for name in UNSERVED_PARAM:
                if param.has(name):
                    raise IdlError(path, param.line, f"[{name}] on {param.name} of "
                                   f"{method.name}: the type table does not serve it yet")


def method_rows(interface):
    out = []
    first_slot = BASE_SLOTS[interface.base]
    entries = []
    for index, (method, dispid) in enumerate(zip(interface.methods, dispids("", interface))):
        stem = f"k{method.name}"
        call = f"Call{method.name}"
        args = ", ".join(f"a[{i}].{TYPES[p.type].member}" for i, p in enumerate(method.params))
        used = " a" if method.params else ""
        out.append(f"inline HRESULT {call}({interface.name}* o, const Argument*{used}) {{\n"
                   f"    return o->{method.name}({args});\n}}\n")
        if method.params:
            rows = ",\n".join(f"    {{{wide(p.name)}, {wide(p.type)}, {TYPES[p.type].vartype}}}"
                              for p in method.params)
            kinds = ", ".join(f"ParamType::{TYPES[p.type].kind}" for p in method.params)
            out.append(f"inline const ClipwerkParamDesc {stem}Params[] = {{\n{rows},\n}};\n"
                       f"inline const ParamType {stem}Types[] = {{{kinds}}};\n")
            params, types = f"{stem}Params", f"{stem}Types"
        else:
            params = types = "nullptr"
        entries.append(f"    {{{{{dispid}, {first_slot + index}, {wide(method.name)}, "
                       f"{wide(help_of(method))}, {len(method.params)}, {params}}},\n"
                       f"     {types},\n     {call}}},\n")
    out.append("inline const MethodEntry kMethods[] = {\n" + "".join(entries) + "};\n")
    return out


def type_table(path, idl, source):
    library, coclass, interface = default_interface(path, idl)
    generated_interfaces(path, idl)
    check_served(path, interface)
    major, minor = version_of(path, library)
    out = [BANNER.format(source=source),
           f"// The type table of {interface.name}, the default interface of {coclass.name}: "
           "each method's\n// DISPID, slot, name, help string and parameters, and the thunk "
           "that calls it with the\n// coerced arguments.\n#pragma once\n\n"
           "#include \"server/type_table.h\"\n\nnamespace clipwerk::server::generated {\n\n"
           "// A window handle travels as an integer of the width of a pointer.\n"
           "inline constexpr VARTYPE kHandleType = sizeof(HWND) == 8 ? VT_I8 : VT_I4;\n\n"]
    out.extend(method_rows(interface))
    out.append(f"\ninline const LibraryInfo kLibrary = {{\n"
               f"    \"{library.name}\",\n    \"{help_of(library)}\",\n    {major},\n    {minor},\n"
               f"    {wide(coclass.name)},\n    {wide(help_of(coclass))},\n"
               f"    {wide(interface.name)},\n    {wide(help_of(interface))},\n}};\n\n"
               "}  // namespace clipwerk::server::generated\n")
    return "".join(out)


def registrar_script(path, idl, template_path):
    values = dict(guids(path, idl))
    with open(template_path, encoding="utf-8") as template:
        lines = template.read().split("\n")
    for number, line in enumerate(lines, start=1):
        def fill(match):
            name = match.group(1)
            if name not in values:
                raise IdlError(template_path, number, f"@{name}@ names no GUID of {path}")
            return "{" + values[name] + "}"
        lines[number - 1] = re.sub(r"@([A-Za-z_]\w*)@", fill, line)
    script = "\n".join(lines)
    if ')rgs"' in script:
        raise IdlError(template_path, 1, "the script holds the end of the raw string that "
                       "carries it")
    return script


def registrar_text(script, source):
    return (BANNER.format(source=source) + "#pragma once\n\nnamespace clipwerk::server::generated"
            " {\n\ninline constexpr char kClipwerkScript[] = R\"rgs(" + script +
            ")rgs\";\n\n}  // namespace clipwerk::server::generated\n")
