// A log module for the tests: appends "format<TAB>formatted text" for every message to the file
// named by CLIPWERK_CAPTURE_LOG, one line each, safe to enter from several threads.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#ifdef _WIN32
#define CAPTURE_EXPORT __declspec(dllexport)
#else
#define CAPTURE_EXPORT __attribute__((visibility("default")))
#endif

namespace {
std::mutex g_lock;
}

extern "C" CAPTURE_EXPORT void vquorlinlog(const char* format, va_list args) {
    if (format == nullptr) {
        return;
    }
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(text.size() - 1);
    std::string line = std::string(format) + "\t" + text + "\n";
    std::lock_guard<std::mutex> guard(g_lock);
    const char* path = getenv("CLIPWERK_CAPTURE_LOG");
    if (path == nullptr) {
        return;
    }
    // Each program logs to a file of its own; the lock keeps its threads' lines whole.
    const std::string name(path);
    std::ofstream out(std::filesystem::path(std::u8string(name.begin(), name.end())),
                      std::ios::binary | std::ios::app);
    out << line;
}
