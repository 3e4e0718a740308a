// clipwerk register / unregister: the library's own registration, into the user's registry file.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/system.h"
#include "clipwerk/clipwerk.h"

namespace clipwerk::cli {

namespace {

// Where the library reads and writes its registry.
std::string RegistryPath() {
    // The first variable that is set and not empty decides, so an empty XDG_CONFIG_HOME falls
    // through to HOME.
    if (const std::string path = sys::Environment("CLIPWERK_REGISTRY"); !path.empty()) {
        return path;
    }
    if (const std::string config = sys::Environment("XDG_CONFIG_HOME"); !config.empty()) {
        return config + "/clipwerk/registry.reg";
    }
    return sys::Environment("HOME") + "/.config/clipwerk/registry.reg";
}

}  // namespace

int RunRegistration(bool unregister, const CommonOptions& options) {
    // No LogSession is opened here, so CLIPWERK_REGISTRY is not turned to a scratch file and the
    // entry goes where the user's own settings lead.
    const HRESULT result = unregister ? DllUnregisterServer() : DllRegisterServer();
    if (FAILED(result)) {
        const char* what = unregister ? "unregistration" : "registration";
        // Fetched right after the failed call, before anything else enters the library. The code
        // is printed either way, so a failure without words still tells something.
        const std::string words = ClipwerkRegistryError();
        if (words.empty()) {
            std::fprintf(stderr, "clipwerk: %s failed with 0x%08X\n", what,
                         static_cast<unsigned>(result));
        } else {
            std::fprintf(stderr, "clipwerk: %s failed: %s (0x%08X)\n", what, words.c_str(),
                         static_cast<unsigned>(result));
        }
        return kExitFailed;
    }
    if (!options.quiet) {
        std::printf("%s %s\n", unregister ? "unregistered" : "registered",
                    (sys::LibraryDir() + "/libclipwerk.so").c_str());
        // Names the file because the environment can move it from one run to the next.
        std::printf("registry file: %s\n", RegistryPath().c_str());
    }
    return kExitDone;
}

}  // namespace clipwerk::cli
