// Text kept per thread in a fixed buffer. Thread-local objects with destructors are avoided in
// the library: the C++ runtime pins a DLL that has them in memory until each thread that used
// them ends, so that DLL would never unload after DllCanUnloadNow says it may.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace clipwerk::platform {

template <size_t Capacity>
struct ThreadText {
    char text[Capacity];  // NUL-terminated; longer text is cut at the capacity
    size_t size;

    void Set(std::string_view value) {
        size = value.size() < Capacity ? value.size() : Capacity - 1;
        if (size > 0) {  // an empty view may hold no pointer at all
            std::memcpy(text, value.data(), size);
        }
        text[size] = '\0';
    }
    void Clear() { Set({}); }
    std::string_view View() const { return std::string_view(text, size); }
    const char* c_str() const { return text; }
};

}  // namespace clipwerk::platform
