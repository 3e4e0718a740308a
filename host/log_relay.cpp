/*
 * Passes printf-style failure messages to a logging function looked up at run time, and keeps the
 * first one per thread as text. LogError fills the thread's slot before it looks for the module,
 * so FirstDiagnostic() has its text even when no module can be loaded. BeginDiagnostics() empties
 * the slot for the next call.
 */
#include "host/log_relay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/thread_text.h"

namespace clipwerk::host {

namespace {
using LogExport = void (*)(const char* format, va_list args);

struct Diagnostics {
    platform::ThreadText<2048> first;
    // Separate from the text, so that a first message that formats to nothing still counts and
    // later lines do not replace it.
    bool captured;
};
thread_local Diagnostics t_diagnostics;

// Measures first, on a copy because vsnprintf uses up the list, then formats. "LastError = %u"
// with 87 measures 14, so the buffer gets 15 for the NUL and is cut back to 14. If measuring
// fails, the raw format is returned.
std::string Format(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return length == 0 ? std::string() : std::string(format);
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Only the first line of a call is formatted: failures are rare, and the lines after the first
// name the same cause.
void Capture(const char* format, va_list args) {
    if (!t_diagnostics.captured) {
        t_diagnostics.first.Set(Format(format, args));
        t_diagnostics.captured = true;
    }
}
}  // namespace

void BeginDiagnostics() {
    t_diagnostics.first.Clear();
    t_diagnostics.captured = false;
}

std::string FirstDiagnostic() { return std::string(t_diagnostics.first.View()); }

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
    // Saved first, since the registry and module calls below can overwrite it.
    const int savedError = platform::GetLastError();
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        Capture(format, args);
        va_end(args);
    }
    std::string path;
    if (GetLogModulePath(&path)) {
        platform::Module module;
        if (module.Load(path)) {
            if (auto log = reinterpret_cast<LogExport>(module.Find(kLogExport))) {
                va_list args;
                // Started afresh because Capture has used up the earlier list.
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
