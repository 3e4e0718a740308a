#include "host/log_relay.h"

#include <cstdarg>
#include <cstring>

#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace clipwerk::host {

namespace {
using LogExport = void (*)(const char* format, va_list args);
}

bool GetLogModulePath(std::string* path) {
    const auto value = platform::ReadRegistryValue(kLogKey, kLogValue);
    if (!value) {
        return false;
    }
    // The value is text up to its first NUL.
    *path = value->substr(0, std::strlen(value->c_str()));
    return true;
}

void LogError(const char* format, ...) {
    const int savedError = platform::GetLastError();
    std::string path;
    if (GetLogModulePath(&path)) {
        platform::Module module;
        if (module.Load(path)) {
            if (auto log = reinterpret_cast<LogExport>(module.Find(kLogExport))) {
                va_list args;
                va_start(args, format);
                log(format, args);
                va_end(args);
            }
            module.Release();
        }
    }
    platform::SetLastError(savedError);
}

}  // namespace clipwerk::host
