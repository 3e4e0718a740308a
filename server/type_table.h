// The type information of the library: the library, the coclass and IClipwerk with its
// methods, DISPIDs, parameter names and types and help strings, and how each is called.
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
};

struct MethodEntry {
    ClipwerkFuncDesc desc;
    const ParamType* types;  // desc.cParams entries
    HRESULT (*call)(IClipwerk* object, const Argument* args);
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
std::span<const MethodEntry> Methods();
// The method with DISPID `memid`, or null.
const MethodEntry* FindMethod(MEMBERID memid);

}  // namespace clipwerk::server
