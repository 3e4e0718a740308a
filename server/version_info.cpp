// The version block of the library and its project-name string.
#include <cstring>

#include "clipwerk/clipwerk.h"

namespace {

struct VersionValue {
    const char* name;
    const char* value;
};

// The empty OLESelfRegister entry marks the library as self-registering.
constexpr VersionValue kVersionBlock[] = {
    {"CompanyName", "Clipwerk project"},     {"FileDescription", "ClipwerkLib Module"},
    {"FileVersion", "1, 0, 0, 1"},           {"InternalName", "ClipwerkLib"},
    {"OriginalFilename", "ClipwerkLib.DLL"}, {"ProductName", "ClipwerkLib Module"},
    {"ProductVersion", "1, 0, 0, 1"},        {"OLESelfRegister", ""},
    {"ProjectName", "ClipwerkLib"},
};

}  // namespace

extern "C" const char* ClipwerkVersionValue(const char* pszName) {
    for (const VersionValue& entry : kVersionBlock) {
        if (pszName != nullptr && std::strcmp(pszName, entry.name) == 0) {
            return entry.value;
        }
    }
    return nullptr;
}
