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

std::span<const MethodEntry> MethodsOf(const InterfaceEntry& entry) {
    return std::span<const MethodEntry>(kMethods).subspan(entry.first, entry.count);
}

const InterfaceEntry* FindInterface(REFIID iid) {
    for (const InterfaceEntry& entry : kInterfaces) {
        if (IsEqualGUID(iid, *entry.iid)) {
            return &entry;
        }
    }
    return nullptr;
}

const MethodEntry* FindMethod(MEMBERID memid, WORD wFlags) {
    return FindMethod(memid, wFlags, kMethods);
}

const MethodEntry* FindMethod(MEMBERID memid, WORD wFlags, std::span<const MethodEntry> among) {
    const MethodEntry* found = nullptr;
    for (const MethodEntry& method : among) {
        if (method.desc.memid != memid) {
            continue;
        }
        // A put is found only when asked for; a get or a method otherwise.
        const bool put = method.desc.invkind == DISPATCH_PROPERTYPUT;
        if (put == ((wFlags & DISPATCH_PROPERTYPUT) != 0)) {
            return &method;
        }
        found = found != nullptr ? found : &method;
    }
    return found;
}

}  // namespace clipwerk::server
