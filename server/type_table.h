// The type information of the library: the library, the coclass and its dual interfaces with
// their methods, DISPIDs, parameter names and types and help strings, and how each is called.
#pragma once

#include <span>

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

// How a parameter reaches the method, after the dispatch argument has been coerced.
enum class ParamType {
    kBstr,       // BSTR
    kLong,       // long
    kInt,        // int
    kUShort,     // unsigned short
    kUInt,       // unsigned int
    kULong,      // unsigned long
    kHwnd,       // wireHWND: the window handle as an integer
    kBstrPtr,    // BSTR*, the caller's first element
    kULongPtr,   // unsigned long*
    kUShortPtr,  // unsigned short*
    kVariant,    // VARIANT, as the caller passed it
};

// One coerced argument, in the member that its ParamType names.
union Argument {
    BSTR bstr;
    LONG l;
    INT i;
    USHORT us;
    UINT ui;
    ULONG ul;
    HWND hwnd;
    BSTR* pbstr;
    ULONG* pul;
    USHORT* pus;
    const VARIANT* pvar;
};

// The object's interfaces that its IDispatch reaches, one member p<Interface> each.
struct DispatchTargets {
#define CLIPWERK_TARGET(name) name* p##name;
    CLIPWERK_DISPATCHED_INTERFACES(CLIPWERK_TARGET)
#undef CLIPWERK_TARGET
};

struct MethodEntry {
    ClipwerkFuncDesc desc;
    const ParamType* types;  // desc.cParams entries
    HRESULT (*call)(const DispatchTargets& object, const Argument* args);
    int retval;  // the parameter that returns the call's value, or -1
};

// One dual interface: its methods are count entries of AllMethods() from first.
struct InterfaceEntry {
    const OLECHAR* name;
    const OLECHAR* help;
    const IID* iid;
    size_t first;
    size_t count;
};

struct LibraryInfo {
    const char* name;
    const char* helpString;  // UTF-8, as the registry holds it
    WORD major;
    WORD minor;
    const OLECHAR* coclassName;
    const OLECHAR* coclassHelp;
    const OLECHAR* interfaceName;
    const OLECHAR* interfaceHelp;
};

const LibraryInfo& Library();
// The methods of the default interface, which its type information describes.
std::span<const MethodEntry> Methods();
// The dual interfaces, the default one first, and the methods of all of them.
std::span<const InterfaceEntry> Interfaces();
std::span<const MethodEntry> AllMethods();
// The methods of one dual interface.
std::span<const MethodEntry> MethodsOf(const InterfaceEntry& entry);
// The dual interface `iid`, or null.
const InterfaceEntry* FindInterface(REFIID iid);
// The method with DISPID `memid` among `among` (any dual interface's by default), or null; of
// two accessors of one property, the one that `wFlags` asks for (a get when it asks for none).
const MethodEntry* FindMethod(MEMBERID memid, WORD wFlags = DISPATCH_PROPERTYGET);
const MethodEntry* FindMethod(MEMBERID memid, WORD wFlags, std::span<const MethodEntry> among);

}  // namespace clipwerk::server
