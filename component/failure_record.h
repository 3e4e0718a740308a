// The last failure of an object, kept as data beside the log line that tells it: the first one
// of a preparation or a job wins, as the first log line names the cause that the others restate.
// The worker records and the client reads, so the record is kept under a lock.
#pragma once

#include <mutex>
#include <string>

#include "clipwerk/failure.h"

namespace clipwerk::component {

class FailureRecord {
public:
    // Keeps `failure` unless one was kept since the last Clear().
    void Keep(const ClipwerkFailure& failure);
    void Clear();
    // Adds the code of a failed putting back to the kept failure; false when none is kept.
    bool AddRestoreCode(int native);
    // True, with *out filled, when a failure was kept.
    bool Read(ClipwerkFailure* out) const;

private:
    mutable std::mutex lock_;
    bool kept_ = false;
    ClipwerkFailure failure_{};
};

// The failure of the calling thread's current call of the object, for the error object that
// the call leaves: kept by the first failure recorded on the thread since it was cleared.
void KeepCallFailure(const ClipwerkFailure& failure);
bool PeekCallFailure(ClipwerkFailure* out);
void ClearCallFailure();

// A call refused before it touched any job (an argument it cannot take, a job that is running):
// its sentence, for the error object the call leaves. Returns `result`; cleared with the
// thread's failure.
HRESULT RefuseCall(HRESULT result, const std::string& sentence);
bool PeekCallRefusal(std::string* out);

// The record's sentence, naming its file.
std::string DescribeFailure(const ClipwerkFailure& failure);

// Copies `name` into the record's name, cut short at a whole character where it does not fit.
void SetFailureName(ClipwerkFailure* failure, const std::string& name);

}  // namespace clipwerk::component
