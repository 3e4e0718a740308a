// The failures an object records beside its log lines, and the objects whose records the
// library's export may read: only a live object of this library is read.
#include <algorithm>
#include <mutex>
#include <vector>

#include "component/clipwerk.h"
#include "platform/error_kind.h"
#include "platform/narrow.h"
#include "platform/path.h"

namespace clipwerk::component {

namespace {

// Never destroyed: a worker that outlives the process's exit may still release its object.
std::mutex& ObjectsLock() {
    // Initialised once even if two threads arrive here first, so all callers lock the same mutex.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}
// The list may be touched only while ObjectsLock() is held; it does no locking of its own.
std::vector<const CClipwerk*>& Objects() {
    static auto* const objects = new std::vector<const CClipwerk*>;
    return *objects;
}

// Turns a native error code into the kind that callers of the library see, by way of the
// platform's own classification.
ClipwerkErrorKind PublicKind(int native) {
    using platform::ErrorKind;
    switch (platform::KindOfError(native)) {
        case ErrorKind::kNone:
            return CLIPWERK_ERROR_NONE;
        case ErrorKind::kNotFound:
            return CLIPWERK_ERROR_NOT_FOUND;
        case ErrorKind::kNoFolder:
            return CLIPWERK_ERROR_NO_FOLDER;
        case ErrorKind::kDenied:
            return CLIPWERK_ERROR_DENIED;
        case ErrorKind::kBusy:
            return CLIPWERK_ERROR_BUSY;
        case ErrorKind::kNoSpace:
            return CLIPWERK_ERROR_FULL;
        case ErrorKind::kBadName:
            return CLIPWERK_ERROR_BAD_NAME;
        case ErrorKind::kInvalid:
            return CLIPWERK_ERROR_INVALID;
        case ErrorKind::kNoMemory:
            return CLIPWERK_ERROR_NO_MEMORY;
        case ErrorKind::kIo:
            return CLIPWERK_ERROR_IO;
        case ErrorKind::kExists:
            return CLIPWERK_ERROR_EXISTS;
        case ErrorKind::kChanged:
            return CLIPWERK_ERROR_CHANGED;
        case ErrorKind::kLink:
            return CLIPWERK_ERROR_LINK;
        case ErrorKind::kOther:
            break;
    }
    // Reached by kOther and by a kind that has no case above, so an unmapped kind still gives a
    // defined answer.
    return CLIPWERK_ERROR_OTHER;
}

// A null name and one that cannot be converted both give an empty string. The copies can throw
// std::bad_alloc, which RecordFailure catches.
std::string Narrow(BSTR name) {
    std::string narrow;
    return name != nullptr && platform::ToNarrow(name, &narrow) ? narrow : std::string();
}

// `index` counts from 1: with count 3, index 3 gives names[2], while 0 and 4 give null, as does a
// null list.
BSTR NameIn(BSTR* names, LONG count, LONG index) {
    return names != nullptr && index >= 1 && index <= count ? names[index - 1] : nullptr;
}

// The folder without its separator, as a person names it; a root keeps its own.
std::string FolderName(const std::string& path) {
    std::string folder = platform::FolderOf(path);
    // The size test keeps "/" whole and makes the look at the last but one character valid; the
    // colon test keeps "C:\" whole. "/music/" becomes "/music".
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') &&
        folder[folder.size() - 2] != ':') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

// Adds this object to the list when `live` is true and takes it out when false, under the lock
// that ReadFailureOf holds while it reads.
void CClipwerk::RegisterObject(bool live) const {
    std::lock_guard<std::mutex> guard(ObjectsLock());
    auto& objects = Objects();
    if (live) {
        try {
            objects.push_back(this);
        } catch (const std::bad_alloc&) {
            // The object works as before; only its failures cannot be read by the export.
        }
    } else {
        // An object whose push_back failed is not in the list; remove then finds nothing and an
        // empty range is erased.
        objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
    }
}

// The name is taken from the object's fields as they stand now, so a failure has to be recorded
// before those names are replaced. `index` matters only for pieces and inputs.
std::string CClipwerk::FailureName(ClipwerkFileRole role, LONG index) const {
    switch (role) {
        case CLIPWERK_ROLE_SOURCE:
            return Narrow(m_bstrInFileName);
        case CLIPWERK_ROLE_PIECE:
            return Narrow(NameIn(m_pbstrFileNames, m_lNumOfFiles, index));
        case CLIPWERK_ROLE_INPUT:
            return Narrow(NameIn(m_pbstrInFileNames, m_lNumOfInFiles, index));
        case CLIPWERK_ROLE_OUTPUT:
            return Narrow(m_bstrOutFileName);
        case CLIPWERK_ROLE_FOLDER:
            return FolderName(Narrow(m_bstrOutFileName));
        default:
            return "";
    }
}

void CClipwerk::RecordFailure(ClipwerkFailedStep step, ClipwerkFileRole role, LONG index,
                              int native, uint64_t detail, uint64_t detail2) {
    ClipwerkFailure failure{};
    failure.step = step;
    failure.role = role;
    // Only pieces and inputs come in lists; for the other roles the caller's index is dropped and
    // 0 is stored.
    failure.index = role == CLIPWERK_ROLE_PIECE || role == CLIPWERK_ROLE_INPUT ? index : 0;
    failure.nativeCode = native;
    // Zero is settled here, before the platform is asked: a failure without a native code has the
    // kind none, though its step still tells what failed.
    failure.kind = native == 0 ? CLIPWERK_ERROR_NONE : PublicKind(native);
    failure.detail = detail;
    failure.detail2 = detail2;
    try {
        // Building the name allocates; running out of memory here must not lose the record itself.
        SetFailureName(&failure, FailureName(role, index));
    } catch (const std::bad_alloc&) {
        failure.name[0] = '\0';  // the record still says what failed
    }
    // The record goes to two places, the object's own and the one for the call; ClearFailure
    // empties both.
    m_failure.Keep(failure);
    KeepCallFailure(failure);
}

void CClipwerk::RecordRestoreFailure(int native) {
    // The restore's code joins the failure already held if that accepts it. Otherwise the restore
    // becomes a failure of its own, naming the source of a divide or input 1 of a combine.
    if (!m_failure.AddRestoreCode(native)) {
        const bool divide = m_preparedJob == PreparedJob::kDivide;
        RecordFailure(CLIPWERK_FAILED_RESTORE, divide ? CLIPWERK_ROLE_SOURCE : CLIPWERK_ROLE_INPUT,
                      divide ? 0 : 1, native);
    }
}

void CClipwerk::ClearFailure() {
    m_failure.Clear();
    ClearCallFailure();
}

HRESULT ReadFailureOf(IClipwerk* object, ClipwerkFailure* out) {
    if (object == nullptr || out == nullptr) {
        return E_POINTER;
    }
    // Held until the record has been read, so the object cannot leave the list halfway through:
    // RegisterObject(false) waits for this lock.
    std::lock_guard<std::mutex> guard(ObjectsLock());
    for (const CClipwerk* candidate : Objects()) {
        // `object` is only compared, not dereferenced, so a stale pointer does no harm here. The
        // cast makes both sides addresses of the same interface, which may differ from the address
        // of the whole object.
        if (static_cast<const IClipwerk*>(candidate) == object) {
            return candidate->m_failure.Read(out) ? S_OK : S_FALSE;
        }
    }
    *out = ClipwerkFailure{};
    // No listed object matched; the caller gets an emptied record beside the error.
    return E_INVALIDARG;
}

}  // namespace clipwerk::component
