// What every backend's file handle shares: its lifetime (a handle is moved with its share entry
// and its name, and closed when it goes), the fault and trace seams around the backend's own
// operations, and whether two names lead to one existing file.
#include "platform/file.h"

#include <utility>

#include "platform/faults.h"
#include "platform/file_identity.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {

bool InjectedFailure() {
    faults::Kind kind;
    return faults::Inject(&kind);
}

void Trace(fs_trace::Op op, const std::string& path, uint64_t offset, bool existed) {
    if (fs_trace::Active()) {
        fs_trace::Record(fs_trace::Event{op, path, offset, {}, "", existed});
    }
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept
    : native_(std::exchange(other.native_, kNoNativeFile)),
      id_(std::exchange(other.id_, 0)),
      path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = std::exchange(other.native_, kNoNativeFile);
        id_ = std::exchange(other.id_, 0);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool File::Open(const std::string& path, Access access, Share share, Disposition disposition) {
    Close();
    if (InjectedFailure()) {
        return false;
    }
    const bool create = disposition == Disposition::kCreateAlways;
    bool hadData = false;
    if (!RawOpen(path, access, share, disposition,
                 create && fs_trace::Active() ? &hadData : nullptr)) {
        return false;
    }
    if (create) {
        Trace(fs_trace::Op::kCreate, path, 0, hadData);
    }
    return true;
}

bool File::OpenOutput(const OutputPlace& place, Access access, Share share) {
    Close();
    if (InjectedFailure()) {
        return false;
    }
    bool hadData = false;
    if (!RawOpenOutput(place, access, share, &hadData)) {
        return false;
    }
    Trace(fs_trace::Op::kCreate, place.path, 0, hadData);
    return true;
}

bool File::OpenToLook(const std::string& path, uint64_t* size) {
    Close();
    *size = 0;
    return !InjectedFailure() && RawOpenToLook(path, size);
}

bool File::Read(void* buffer, size_t size, size_t* got) {
    *got = 0;
    return !InjectedFailure() && RawRead(buffer, size, got);
}

bool File::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) {
    *got = 0;
    return !InjectedFailure() && RawReadAt(offset, buffer, size, got);
}

// The trace records what lands, where it lands, before it is written: a write cut short by the
// seam lands as its first half.
bool File::Write(const void* buffer, size_t size) {
    const faults::WritePlan plan = faults::PlanWrite(size);
    if (plan.fail) {
        return false;
    }
    if (fs_trace::Active()) {
        uint64_t at = 0;
        RawPosition(&at);
        fs_trace::RecordWrite(path_, at, static_cast<const uint8_t*>(buffer), plan.limit);
    }
    if (!RawWrite(buffer, plan.limit)) {
        return false;
    }
    if (plan.shortened) {
        SetLastError(plan.error);
        return false;
    }
    return true;
}

bool File::Seek(uint64_t position) { return !InjectedFailure() && RawSeek(position); }

bool File::SeekRelative(int64_t distance, uint64_t* position) {
    return !InjectedFailure() && RawSeekRelative(distance, position);
}

bool File::Truncate() {
    if (InjectedFailure()) {
        return false;
    }
    uint64_t position = 0;
    if (!RawPosition(&position) || !RawCutAt(position)) {
        return false;
    }
    Trace(fs_trace::Op::kCut, path_, position, false);
    return true;
}

bool File::Size(uint64_t* size) { return !InjectedFailure() && RawSize(size); }

bool File::Flush() {
    if (InjectedFailure() || !RawFlush()) {
        return false;
    }
    Trace(fs_trace::Op::kFlush, path_, 0, false);
    return true;
}

bool File::Identity(FileIdentity* identity) { return !InjectedFailure() && RawIdentity(identity); }

bool File::HasHole(uint64_t from, uint64_t to, bool* hole) {
    *hole = false;
    return !InjectedFailure() && RawHasHole(from, to, hole);
}

// One existing file under both names: both identities exist and are equal.
bool SameFile(const std::string& a, const std::string& b) {
    FileIdentity first;
    FileIdentity second;
    return IdentifyFile(a, &first) && first.exists && IdentifyFile(b, &second) && second.exists &&
           first == second;
}

}  // namespace clipwerk::platform
