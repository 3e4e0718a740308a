/*
 * Turns a command's outcome into terminal lines and an exit status: errors and notes go to
 * standard error, ordinary lines to standard output unless quiet is set.
 */
#include "cli/context.h"

#include <cstdio>

#include "cli/system.h"

namespace clipwerk::cli {

bool Context::Open() {
    if (!log_.Open()) {
        std::fprintf(stderr, "clipwerk: cannot make a private temporary file (see TMPDIR)\n");
        return false;
    }
    return true;
}

// The error line appears even when quiet is set; `lines` show only with verbose. Returning the
// status lets a caller write `return context.Fail(...)`.
int Context::Fail(const std::string& what, const LogLines& lines) const {
    std::fprintf(stderr, "clipwerk: %s\n", what.c_str());
    if (options_.verbose) {
        for (const std::string& line : lines) {
            std::fprintf(stderr, "  library: %s\n", line.c_str());
        }
        if (!log_.HasLogModule()) {
            std::fprintf(stderr, "  (the library's log module %s was not found)\n",
                         sys::kLogModuleName);
        }
    }
    return kExitFailed;
}

void Context::Say(const std::string& line) const {
    if (!options_.quiet) {
        std::printf("%s\n", line.c_str());
    }
}

void Context::Note(const std::string& line) const { std::fprintf(stderr, "%s\n", line.c_str()); }

int Context::Stopped() const {
    Note("clipwerk: stopped before anything was written");
    return kExitStopped;
}

}  // namespace clipwerk::cli
