"""Writes the C++ that the build makes from the IDL: the public declaration of the interfaces
with their method lists, the GUID definitions, the type table behind IDispatch on systems
without oleaut32, and the registrar script with the IDL's GUIDs filled in."""

import re

from idl_model import (BASE_SLOTS, accessor, cpp_name, dispatched_interfaces, dispids,
                       event_interface, generated_interfaces, guids, help_of, version_of)
from idl_parse import IdlError
from idl_types import RETVAL_TYPES, TYPES

BANNER = ("// Made by the build from {source} (scripts/idl/generate.py): edit that file, not "
          "this one.\n")

# What the type table cannot serve yet: a method of a dispatched interface with any of these
# attributes, on itself or on a parameter, needs the table and the dispatch code extended first.
UNSERVED_METHOD = ("propputref", "vararg")
UNSERVED_PARAM = ("optional", "defaultvalue", "lcid")
# The most parameters a dispatched method may have: the dispatch code's argument slots.
MAX_PARAMS = 8
# How the dispatch calls each kind of method.
INVOKE_KINDS = {"": "DISPATCH_METHOD", "propget": "DISPATCH_PROPERTYGET",
                "propput": "DISPATCH_PROPERTYPUT"}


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
    out.append(events_macro(path, idl))
    served = [i.name for i in dispatched_interfaces(path, idl)[2]]
    out.append("// The dual interfaces of the class, which its one IDispatch serves, as X(name).\n"
               "#define CLIPWERK_DISPATCHED_INTERFACES(X) " +
               " ".join(f"X({name})" for name in served) + "\n\n")
    for name, _ in guids(path, idl):
        kind = "GUID" if name.startswith("LIBID_") else name.split("_")[0].lstrip("D")
        out.append(f"extern \"C\" CLIPWERK_API const {kind} {name};\n")
    return "".join(out)


def events_macro(path, idl):
    """The class's events: X(name, DISPID) each, and the identifier of their interface."""
    events = event_interface(path, idl)
    if events is None:
        return ""
    rows = [f"    X({method.name}, {dispid})"
            for method, dispid in zip(events.methods, dispids(path, events))]
    return (f"\n// The events of the class's source interface {events.name}, as X(name, DISPID).\n"
            f"#define CLIPWERK_EVENTS(X) \\\n" + " \\\n".join(rows) + "\n"
            f"#define CLIPWERK_EVENTS_IID DIID_{events.name}\n")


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
        if len(method.params) > MAX_PARAMS:
            raise IdlError(path, method.line, f"{method.name} has {len(method.params)} "
                           f"parameters; the dispatch serves at most {MAX_PARAMS}")
        for index, param in enumerate(method.params):
            for name in UNSERVED_PARAM:
                if param.has(name):
                    raise IdlError(path, param.line, f"[{name}] on {param.name} of "
                                   f"{method.name}: the type table does not serve it yet")
            if param.has("retval") and (index != len(method.params) - 1 or
                                        param.type not in RETVAL_TYPES):
                raise IdlError(path, param.line, f"[retval] on {param.name} of {method.name}: "
                               "only the last parameter, a pointer to an integer or a string, returns")
        if accessor(method) == "propget" and not (method.params and
                                                  method.params[-1].has("retval")):
            raise IdlError(path, method.line, f"[propget] {method.name} has no [out, retval] "
                           "parameter")


def check_distinct(path, interfaces):
    """One IDispatch serves them all: no name or DISPID of one interface in another."""
    where = {}
    for interface in interfaces:
        for method, dispid in zip(interface.methods, dispids(path, interface)):
            for key in ((dispid, accessor(method)), method.name.lower()):
                owner = where.setdefault(key, interface.name)
                if owner != interface.name:
                    raise IdlError(path, method.line, f"{method.name} of {interface.name} has "
                                   f"the DISPID or name of a method of {owner}")


def retval_of(method):
    last = len(method.params) - 1
    return last if method.params and method.params[-1].has("retval") else -1


def argument(index, param):
    mapping = TYPES[param.type]
    if mapping.kind == "kVariant":
        return f"*a[{index}].pvar"
    if mapping.cast:
        return f"reinterpret_cast<{mapping.cpp}>(a[{index}].{mapping.member})"
    return f"a[{index}].{mapping.member}"


def method_rows(interface, entries):
    out = []
    first_slot = BASE_SLOTS[interface.base]
    for index, (method, dispid) in enumerate(zip(interface.methods, dispids("", interface))):
        stem = f"k{interface.name}_{cpp_name(method)}"
        call = f"Call{interface.name}_{cpp_name(method)}"
        args = ", ".join(argument(i, p) for i, p in enumerate(method.params))
        used = " a" if method.params else ""
        target = f"t.p{interface.name}"
        out.append(f"inline HRESULT {call}(const DispatchTargets& t, const Argument*{used}) {{\n"
                   f"    return {target} == nullptr ? E_NOINTERFACE\n"
                   f"                               : {target}->{cpp_name(method)}({args});\n}}\n")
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
                       f"{wide(help_of(method))}, {len(method.params)}, {params}, "
                       f"{INVOKE_KINDS[accessor(method)]}}},\n"
                       f"     {types},\n     {call},\n     {retval_of(method)}}},\n")
    return out


def type_table(path, idl, source):
    library, coclass, served = dispatched_interfaces(path, idl)
    generated_interfaces(path, idl)
    for interface in served:
        check_served(path, interface)
    check_distinct(path, served)
    interface = served[0]
    major, minor = version_of(path, library)
    out = [BANNER.format(source=source),
           f"// The type table of the dual interfaces of {coclass.name}, {interface.name} (the "
           "default) first:\n// each method's DISPID, slot, name, help string and parameters, "
           "how it is invoked, and\n// the thunk that calls it with the coerced arguments.\n"
           "#pragma once\n\n"
           "#include \"server/type_table.h\"\n\nnamespace clipwerk::server::generated {\n\n"
           "// A window handle travels as an integer of the width of a pointer.\n"
           "inline constexpr VARTYPE kHandleType = sizeof(HWND) == 8 ? VT_I8 : VT_I4;\n\n"]
    entries = []
    interfaces = []
    for each in served:
        first = len(entries)
        out.extend(method_rows(each, entries))
        interfaces.append(f"    {{{wide(each.name)}, {wide(help_of(each))}, &IID_{each.name}, "
                          f"{first}, {len(each.methods)}}},\n")
    out.append("inline const MethodEntry kMethods[] = {\n" + "".join(entries) + "};\n")
    out.append("inline const InterfaceEntry kInterfaces[] = {\n" + "".join(interfaces) + "};\n")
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
