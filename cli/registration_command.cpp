// clipwerk register / unregister: the library's own registration, into the user's registry file.
#include <cstdio>

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/system.h"

namespace clipwerk::cli {

int RunRegistration(bool unregister, const CommonOptions& options) {
    const char* exportName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const sys::PlainExport run = sys::FindLibraryExport(exportName);
    if (run == nullptr) {
        std::fprintf(stderr, "clipwerk: this build of libclipwerk has no %s\n", exportName);
        return kExitFailed;
    }
    const HRESULT result = run();
    if (FAILED(result)) {
        std::fprintf(stderr, "clipwerk: %s failed with 0x%08X\n",
                     unregister ? "unregistration" : "registration", static_cast<unsigned>(result));
        return kExitFailed;
    }
    if (!options.quiet) {
        std::printf("%s %s\n", unregister ? "unregistered" : "registered",
                    (sys::LibraryDir() + "/libclipwerk.so").c_str());
    }
    return kExitDone;
}

}  // namespace clipwerk::cli
