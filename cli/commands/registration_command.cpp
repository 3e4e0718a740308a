// clipwerk register / unregister: the library's own registration, into the user's registry file.
#include <cstdio>
#include <string>

#include "cli/commands/command_entry.h"
#include "cli/commands/commands.h"
#include "cli/jobs/context.h"
#include "cli/system/system.h"
#include "cli/text/shown.h"
#include "clipwerk/clipwerk.h"

namespace clipwerk::cli {

namespace {

// Stray words are refused before the registration is touched.
int RegisterLine(const CommandLine& line) {
    NoWords(line);
    return RunRegistration(false, line.common);
}

int UnregisterLine(const CommandLine& line) {
    NoWords(line);
    return RunRegistration(true, line.common);
}

}  // namespace

const CommandEntry kRegisterCommand = {
    .name = "register",
    .usage = "register",
    .summary = "run the library's registration: write its class registration.",
    .run = RegisterLine,
};
const CommandEntry kUnregisterCommand = {
    .name = "unregister",
    .usage = "unregister",
    .summary = "run the library's unregistration: remove it again.",
    .run = UnregisterLine,
};

// Returns the exit status. The library is looked up first, and when none is found nothing is
// called; the text of RegistrationPlace then serves as the error message.
int RunRegistration(bool unregister, const CommonOptions& options) {
    const std::string library = sys::RegisteredLibrary();
    if (library.empty()) {
        std::fprintf(stderr, "clipwerk: %s\n", Shown(sys::RegistrationPlace()).c_str());
        return kExitFailed;
    }
    const HRESULT result = unregister ? DllUnregisterServer() : DllRegisterServer();
    // FAILED tests the sign of the HRESULT, so any success code passes, not just S_OK.
    if (FAILED(result)) {
        const char* what = unregister ? "unregistration" : "registration";
        // The library's own words are preferred; without them the code stands alone. The code is
        // printed in both cases, cast to unsigned because HRESULT is signed and %X wants an
        // unsigned value.
        const std::string words = ClipwerkRegistryError();
        if (words.empty()) {
            std::fprintf(stderr, "clipwerk: %s failed with 0x%08X\n", what,
                         static_cast<unsigned>(result));
        } else {
            std::fprintf(stderr, "clipwerk: %s failed: %s (0x%08X)\n", what, Shown(words).c_str(),
                         static_cast<unsigned>(result));
        }
        return kExitFailed;
    }
    // --quiet drops just this confirmation; the errors above go to standard error regardless.
    if (!options.quiet) {
        std::printf("%s %s\n", unregister ? "unregistered" : "registered", Shown(library).c_str());
        std::printf("%s\n", Shown(sys::RegistrationPlace()).c_str());
    }
    return kExitDone;
}

}  // namespace clipwerk::cli
