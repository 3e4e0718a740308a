// One object of the library, its client window, and the wait for a started job: the messages it
// posts, the progress query, and Ctrl-C turned into a stop request.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "clipwerk/failure.h"

namespace clipwerk::cli {

struct JobEvent {
    WPARAM code = 0;
    LPARAM lParam = 0;
};

struct JobOutcome {
    HRESULT result = S_FALSE;   // the progress query once the job had ended
    std::vector<LPARAM> turns;  // NOTIFY_FILE_DONE lParams, in order
    std::optional<JobEvent> event;
    bool stopRequested = false;  // Ctrl-C reached the job

    bool Failed() const { return result == E_FAIL || (event && event->code != NOTIFY_STOPPED); }
};

// What the wait shows on every tick: the files finished so far and the query's percentage.
struct JobTick {
    size_t filesDone = 0;
    USHORT percent = 0;
};

class JobClient {
public:
    // `barOnLine`: a progress bar is being redrawn on standard error, to be ended first when
    // the command says something.
    JobClient(uint32_t floorMb, bool barOnLine);
    ~JobClient();
    JobClient(const JobClient&) = delete;
    JobClient& operator=(const JobClient&) = delete;

    // False when the object or its window could not be made.
    bool Ready() const { return object_ != nullptr && window_ != nullptr; }
    IClipwerk* object() const { return object_; }
    // The failure the library recorded for the object's latest preparation or job, if any.
    ClipwerkFailure LastFailure() const;
    // Prepares a divide of `source` into `names` (as many), each piece of exactly `frames`
    // sample frames (the last takes the rest): the object's frames interface, no block rounding.
    HRESULT PrepareDivide(BSTR source, BSTR* names, const std::vector<uint64_t>& frames);
    // Drops the messages a preparation posted.
    void DiscardMessages();
    // Starts the prepared job with `start` and waits for its end.
    JobOutcome Run(HRESULT (STDMETHODCALLTYPE IClipwerk::*start)(),
                   const std::function<void(const JobTick&)>& tick);

private:
    void TakeMessages(JobOutcome& outcome);

    IClipwerk* object_ = nullptr;
    HWND window_ = nullptr;
    bool barOnLine_ = false;
};

}  // namespace clipwerk::cli
