/*
 * Gathers how a job ends: Fail and Stopped both go through Finish, which records the outcome in
 * the JSON document, and the destructor prints that document once. The error and note lines go to
 * standard error, so under --json standard output carries the document alone.
 */
#include "cli/jobs/context.h"

#include <cstdio>

#include "cli/system/system.h"
#include "cli/text/shown.h"

namespace clipwerk::cli {

bool Context::Open() {
    if (!log_.Open()) {
        const char* const what = "cannot make a private temporary file (see TMPDIR)";
        std::fprintf(stderr, "clipwerk: %s\n", what);
        document_.Set("reason", what);
        Finish("failed", kExitFailed);
        return false;
    }
    return true;
}

Context::~Context() {
    // A command that ends without an outcome, as by an exception, prints no half-built document.
    if (options_.json && finished_) {
        std::fputs(document_.Dump().c_str(), stdout);
        std::fflush(stdout);
    }
}

int Context::Finish(const std::string& outcome, int status) const {
    document_.Set("outcome", outcome);
    // Every document has a reason: null unless the command failed.
    if (document_.Find("reason") == nullptr) {
        document_.Set("reason", JsonValue());
    }
    finished_ = true;
    return status;
}

int Context::Fail(const std::string& what, const LogLines& lines) const {
    // Set before Finish, which fills in a null reason where it finds none.
    document_.Set("reason", what);
    Finish("failed", kExitFailed);
    std::fprintf(stderr, "clipwerk: %s\n", Shown(what).c_str());
    if (options_.verbose) {
        for (const std::string& line : lines) {
            std::fprintf(stderr, "  library: %s\n", Shown(line).c_str());
        }
        if (!log_.HasLogModule()) {
            std::fprintf(stderr, "  (the library's log module %s was not found)\n",
                         sys::kLogModuleName);
        }
    }
    return kExitFailed;
}

void Context::Say(const std::string& line) const {
    // A plain line beside the document would make standard output unreadable as JSON.
    if (!options_.quiet && !options_.json) {
        std::printf("%s\n", Shown(line).c_str());
    }
}

void Context::Note(const std::string& line) const {
    std::fprintf(stderr, "%s\n", Shown(line).c_str());
}

int Context::Stopped() const {
    Note("clipwerk: stopped before anything was written");
    return Finish("stopped", kExitStopped);
}

}  // namespace clipwerk::cli
