"""Checks a parsed IDL and answers what the generated files need from it: the library, its
class and default interface, each interface's methods with DISPIDs and slots, and the GUIDs."""

import re

from idl_parse import IdlError
from idl_types import TYPES

# The slots of IUnknown, and of IDispatch after them.
BASE_SLOTS = {"IUnknown": 3, "IDispatch": 7}

# A property's accessors share its name and DISPID; C++ names them as MIDL does.
ACCESSORS = ("propget", "propput", "propputref")


def accessor(method):
    return next((name for name in ACCESSORS if method.attribute(name) is not None), "")


def cpp_name(method):
    kind = accessor(method)
    return f"{kind[4:]}_{method.name}" if kind else method.name


def guid_of(path, item, what):
    attribute = item.attribute("uuid")
    if attribute is None or len(attribute.args) != 1:
        raise IdlError(path, item.line, f"{what} {item.name} has no uuid(...)")
    text = attribute.args[0].strip("{}")
    if not re.fullmatch(r"[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}", text):
        raise IdlError(path, attribute.line, f"uuid({text}) of {item.name} is not a GUID")
    return text.upper()


def help_of(item):
    attribute = item.attribute("helpstring")
    return attribute.args[0] if attribute is not None and attribute.args else ""


def is_dual(interface):
    return interface.kind == "interface" and interface.attribute("dual") is not None


def guids(path, idl):
    """(C name, GUID text) of every interface, class and the library, in file order."""
    found = []
    for interface in idl.interfaces:
        if interface.attribute("uuid") is None and not interface.methods:
            continue  # a forward declaration or an imported name
        prefix = "DIID_" if interface.kind == "dispinterface" else "IID_"
        found.append((prefix + interface.name, guid_of(path, interface, interface.kind)))
    for coclass in idl.coclasses:
        found.append(("CLSID_" + coclass.name, guid_of(path, coclass, "coclass")))
    if idl.library is not None:
        found.append(("LIBID_" + idl.library.name, guid_of(path, idl.library, "library")))
    names = [name for name, _ in found]
    for name in names:
        if names.count(name) > 1:
            raise IdlError(path, 1, f"{name} is declared twice")
    return found


def check_interface(path, interface):
    """The checks that every interface to be generated passes."""
    if interface.base not in BASE_SLOTS:
        raise IdlError(path, interface.line,
                       f"{interface.name} derives from {interface.base or 'nothing'}; "
                       "IUnknown or IDispatch is expected")
    seen = {}
    for method in interface.methods:
        if method.returns != "HRESULT":
            raise IdlError(path, method.line, f"{method.name} returns {method.returns}, "
                           "not HRESULT")
        for param in method.params:
            if param.type not in TYPES:
                raise IdlError(path, param.line, f"parameter {param.name} of {method.name} has "
                               f"the type {param.type!r}, which the generator does not map")
        name = cpp_name(method)
        if name in seen:
            raise IdlError(path, method.line, f"{name} is declared twice "
                           f"(first on line {seen[name]})")
        seen[name] = method.line
    if is_dual(interface):
        dispids(path, interface)


def dispids(path, interface):
    """The DISPID of each method of a dual interface or dispinterface, all present and
    distinct."""
    found = []
    where = {}
    for method in interface.methods:
        attribute = method.attribute("id")
        if attribute is None or len(attribute.args) != 1:
            kind = "the dual interface" if is_dual(interface) else interface.kind
            raise IdlError(path, method.line, f"{method.name} of {kind} {interface.name} has "
                           "no id(...)")
        try:
            dispid = int(attribute.args[0], 0)
        except ValueError:
            raise IdlError(path, attribute.line, f"id({attribute.args[0]}) of {method.name} "
                           "is not a number") from None
        key = (dispid, accessor(method))
        if key in where:
            raise IdlError(path, attribute.line, f"{cpp_name(method)} has the DISPID {dispid} "
                           f"that {where[key]} has")
        where[key] = cpp_name(method)
        found.append(dispid)
    return found


def generated_interfaces(path, idl):
    """The interfaces with a body, checked: the virtual tables that C++ declares."""
    found = [i for i in idl.interfaces if i.kind == "interface" and i.methods]
    for interface in found:
        check_interface(path, interface)
    return found


def default_interface(path, idl):
    """The library, its one class and that class's default interface, which IDispatch serves."""
    if idl.library is None:
        raise IdlError(path, 1, "no library is declared")
    if not idl.coclasses:
        raise IdlError(path, idl.library.line, "the library declares no coclass")
    coclass = idl.coclasses[0]
    names = [name for attributes, name in coclass.interfaces
             if any(a.name == "default" for a in attributes) and
             not any(a.name == "source" for a in attributes)]
    if not names:
        raise IdlError(path, coclass.line, f"coclass {coclass.name} has no [default] interface")
    interface = next((i for i in idl.interfaces if i.name == names[0] and i.kind == "interface"),
                     None)
    if interface is None or not is_dual(interface):
        raise IdlError(path, coclass.line, f"the default interface {names[0]} of "
                       f"{coclass.name} is not a dual interface of this file")
    return idl.library, coclass, interface


def version_of(path, library):
    attribute = library.attribute("version")
    if attribute is None or not re.fullmatch(r"\d+(\.\d+)?", attribute.args[0] if
                                             attribute.args else ""):
        raise IdlError(path, library.line, f"library {library.name} has no version(major.minor)")
    major, _, minor = attribute.args[0].partition(".")
    return int(major), int(minor or 0)


def dispatched_interfaces(path, idl):
    """The library, its class, and the class's dual interfaces of this file that its one
    IDispatch serves, the default one first."""
    library, coclass, default = default_interface(path, idl)
    served = [default]
    for _, name in coclass.interfaces:
        found = next((i for i in idl.interfaces if i.name == name and is_dual(i) and i.methods),
                     None)
        if found is not None and found not in served:
            served.append(found)
    return library, coclass, served


def event_interface(path, idl):
    """The dispinterface that the class lists as [default, source], checked, or None: its
    methods return nothing and take parameters that the generator maps."""
    _, coclass, _ = default_interface(path, idl)
    names = [name for attributes, name in coclass.interfaces
             if {a.name for a in attributes} >= {"default", "source"}]
    if not names:
        return None
    events = next((i for i in idl.interfaces if i.name == names[0] and i.methods), None)
    if events is None or events.kind != "dispinterface":
        raise IdlError(path, coclass.line, f"the source {names[0]} of {coclass.name} is not a "
                       "dispinterface of this file")
    for method in events.methods:
        if method.returns != "void":
            raise IdlError(path, method.line, f"the event {method.name} returns "
                           f"{method.returns}, not void")
        for param in method.params:
            if param.type not in TYPES:
                raise IdlError(path, param.line, f"parameter {param.name} of {method.name} has "
                               f"the type {param.type!r}, which the generator does not map")
    dispids(path, events)
    return events
