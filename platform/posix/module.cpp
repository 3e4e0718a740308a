#include "platform/module.h"

#include <dlfcn.h>

namespace clipwerk::platform {

Module::~Module() { Release(); }

bool Module::Load(const std::string& path) {
    Release();
    // An empty name would give the program itself, whose exports were never meant as a module.
    if (path.empty()) {
        return false;
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void* Module::Find(const char* name) const {
    return handle_ == nullptr ? nullptr : ::dlsym(handle_, name);
}

void Module::Release() {
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

}  // namespace clipwerk::platform
