"""How each IDL type of a method parameter reaches C++ and the dispatch code: the C++ type of
the virtual table, the ParamType that the dispatch coerces to, the Argument member that carries
it, and the variant type an automation client passes. A type missing here is refused."""

from collections import namedtuple

Mapping = namedtuple("Mapping", "cpp kind member vartype cast", defaults=(False,))

TYPES = {
    "BSTR": Mapping("BSTR", "kBstr", "bstr", "VT_BSTR"),
    "long": Mapping("LONG", "kLong", "l", "VT_I4"),
    "int": Mapping("INT", "kInt", "i", "VT_INT"),
    "unsigned short": Mapping("USHORT", "kUShort", "us", "VT_UI2"),
    "unsigned int": Mapping("UINT", "kUInt", "ui", "VT_UINT"),
    "unsigned long": Mapping("ULONG", "kULong", "ul", "VT_UI4"),
    # A window handle travels as an integer of the width of a pointer.
    "wireHWND": Mapping("HWND", "kHwnd", "hwnd", "kHandleType"),
    "BSTR*": Mapping("BSTR*", "kBstrPtr", "pbstr", "VT_BYREF | VT_BSTR"),
    "unsigned long*": Mapping("ULONG*", "kULongPtr", "pul", "VT_BYREF | VT_UI4"),
    "unsigned short*": Mapping("USHORT*", "kUShortPtr", "pus", "VT_BYREF | VT_UI2"),
    # A flag is written as a 16-bit integer and handed back as VT_BOOL.
    "VARIANT_BOOL*": Mapping("VARIANT_BOOL*", "kUShortPtr", "pus", "VT_BYREF | VT_BOOL", True),
    # A variant reaches the method as the caller passed it (a list, a number, a string).
    "VARIANT": Mapping("VARIANT", "kVariant", "pvar", "VT_VARIANT"),
}

# The pointer types that an [out, retval] parameter may have: the value the call returns (a
# string the method allocates, which the caller frees).
RETVAL_TYPES = ("unsigned short*", "unsigned long*", "BSTR*", "VARIANT_BOOL*")
