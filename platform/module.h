// Dynamic libraries: load, look up an export, release.
#pragma once

#include <string>

namespace clipwerk::platform {

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool Load(const std::string& path);
    void* Find(const char* name) const;
    void Release();

private:
    void* handle_ = nullptr;
};

// The full path of the loaded library that holds `address`, or an empty string.
std::string ModulePathOf(const void* address);

}  // namespace clipwerk::platform
