// The type table as the build makes it from ClipwerkLib.idl, and the look-ups over it.
#include "server/type_table.h"

#include "server/type_table_data.h"

namespace clipwerk::server {

using generated::kInterfaces;
using generated::kLibrary;
using generated::kMethods;

const LibraryInfo& Library() { return kLibrary; }

std::span<const MethodEntry> Methods() {
    return std::span<const MethodEntry>(kMethods).first(kInterfaces[0].count);
}

std::span<const InterfaceEntry> Interfaces() { return kInterfaces; }

std::span<const MethodEntry> AllMethods() { return kMethods; }

const MethodEntry* FindMethod(MEMBERID memid, WORD wFlags) {
    const MethodEntry* found = nullptr;
    for (const MethodEntry& method : kMethods) {
        if (method.desc.memid != memid) {
            continue;
        }
        // A put is found only when asked for; a get or a method otherwise.
        const bool put = method.invoke == DISPATCH_PROPERTYPUT;
        if (put == ((wFlags & DISPATCH_PROPERTYPUT) != 0)) {
            return &method;
        }
        found = found != nullptr ? found : &method;
    }
    return found;
}

}  // namespace clipwerk::server
