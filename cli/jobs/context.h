// What every job command shares: its options, its private log session, and how it speaks. Every
// line it speaks is Shown: a name or a list's text in it reaches the terminal with its control
// characters written out, so one line of text is one line of output.
#pragma once

#include <string>

#include "cli/commands/options.h"
#include "cli/jobs/explain.h"
#include "cli/jobs/log_session.h"
#include "cli/text/json.h"

namespace clipwerk::cli {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

class Context {
public:
    explicit Context(const CommonOptions& options) : options_(options) {}
    // With --json, writes the document once an outcome was set.
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    // Sets up the log session; false (after saying why) when that is impossible.
    bool Open();
    const CommonOptions& options() const { return options_; }
    LogSession& log() { return log_; }

    // The one error line (made from the library's recorded failure), then with --verbose the
    // library's own lines; returns kExitFailed.
    // The document's outcome becomes "failed" with `what` as its reason.
    int Fail(const std::string& what, const LogLines& lines) const;
    // A line on standard output unless --quiet or --json.
    void Say(const std::string& line) const;
    // The --json document, begun by the command with JsonDocument; Finish sets its "outcome"
    // and its "reason".
    JsonValue& document() const { return document_; }
    // Sets the outcome ("done", "stopped", "planned") and returns `status`.
    int Finish(const std::string& outcome, int status) const;
    // A line on standard error, also under --quiet (what a stop has left behind).
    void Note(const std::string& line) const;
    // Says that a stop came before the job started; returns kExitStopped.
    int Stopped() const;

private:
    CommonOptions options_;
    LogSession log_;
    // The document grows while the command reports, from const paths too.
    mutable JsonValue document_ = JsonValue::Object();
    mutable bool finished_ = false;
};

}  // namespace clipwerk::cli
