// The type table as the build makes it from ClipwerkLib.idl, and the look-ups over it.
#include "server/type_table.h"

#include "server/type_table_data.h"

namespace clipwerk::server {

using generated::kLibrary;
using generated::kMethods;

const LibraryInfo& Library() { return kLibrary; }

std::span<const MethodEntry> Methods() { return kMethods; }

const MethodEntry* FindMethod(MEMBERID memid) {
    for (const MethodEntry& method : kMethods) {
        if (method.desc.memid == memid) {
            return &method;
        }
    }
    return nullptr;
}

}  // namespace clipwerk::server
