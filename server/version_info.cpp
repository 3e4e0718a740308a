// The version block of the library and its project-name string.
#include <cstring>

#include "clipwerk/clipwerk.h"
#include "server/version_block.h"

namespace {

struct VersionValue {
    const char* name;
    const char* value;
};

// The empty OLESelfRegister entry marks the library as self-registering.
constexpr VersionValue kVersionBlock[] = {
    {"CompanyName", CLIPWERK_COMPANY_NAME},
    {"FileDescription", CLIPWERK_FILE_DESCRIPTION},
    {"FileVersion", CLIPWERK_VERSION_TEXT},
    {"InternalName", CLIPWERK_INTERNAL_NAME},
    {"OriginalFilename", CLIPWERK_ORIGINAL_FILENAME},
    {"ProductName", CLIPWERK_PRODUCT_NAME},
    {"ProductVersion", CLIPWERK_VERSION_TEXT},
    {"OLESelfRegister", ""},
    {"ProjectName", CLIPWERK_PROJECT_NAME},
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
