/*
 * Turns failure records into readable sentences and keeps the first failure recorded, once per
 * object and once per calling thread. A FailureRecord guards its copy with a mutex, while the
 * thread's own failure and refusal text live in thread-local storage and need no lock. Both ignore
 * later failures until they are cleared, so a clear has to come before the work whose first
 * failure is wanted. DescribeFailure builds the sentence from the file's name, or its role when
 * the name is empty, then a cause, then the system's error code if there is one.
 */
#include "component/failure_record.h"

#include <algorithm>
#include <cstring>

#include "platform/thread_text.h"
#include "wave/format_match.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace clipwerk::component {

namespace {

// tCallFailure counts only while this flag is true, so the flag is tested before the record is
// used.
thread_local bool tCallKept = false;
thread_local ClipwerkFailure tCallFailure{};
thread_local platform::ThreadText<512> tCallRefusal;

// What was done to the file, as the sentence says it.
std::string StepWords(const ClipwerkFailure& failure) {
    // Each phrase says "it" because DescribeFailure puts the file's name and a colon in front.
    switch (failure.step) {
        case CLIPWERK_FAILED_OPEN:
            return "cannot open it";
        case CLIPWERK_FAILED_CREATE:
            return "cannot create it";
        case CLIPWERK_FAILED_READ:
            return "cannot read it";
        case CLIPWERK_FAILED_WRITE:
            return "cannot write it";
        case CLIPWERK_FAILED_SEEK:
            return "cannot move within it";
        case CLIPWERK_FAILED_TRUNCATE:
            return "cannot cut it";
        case CLIPWERK_FAILED_FLUSH:
            return "cannot put it on storage";
        case CLIPWERK_FAILED_RESTORE:
            return "cannot put it back as it was";
        default:
            return "it failed";
    }
}

std::string KindWords(const ClipwerkFailure& failure) {
    // A create that finds nothing at the path lacks its folder, not the file it was about to make,
    // so the same kind is worded differently for that step.
    const bool making = failure.step == CLIPWERK_FAILED_CREATE;
    switch (failure.kind) {
        case CLIPWERK_ERROR_NOT_FOUND:
            return making ? "no such folder" : "no such file";
        case CLIPWERK_ERROR_NO_FOLDER:
            return "no such folder";
        case CLIPWERK_ERROR_DENIED:
            return "permission denied";
        case CLIPWERK_ERROR_BUSY:
            return "another program has it open";
        case CLIPWERK_ERROR_FULL:
            return "no space left on the device";
        case CLIPWERK_ERROR_BAD_NAME:
            return "the name is not valid";
        case CLIPWERK_ERROR_INVALID:
            return "the system refused the request";
        case CLIPWERK_ERROR_NO_MEMORY:
            return "out of memory";
        case CLIPWERK_ERROR_IO:
            return "the storage failed";
        case CLIPWERK_ERROR_EXISTS:
            return "something else stands at the name";
        case CLIPWERK_ERROR_CHANGED:
            return "it is not the file the job was planned with";
        case CLIPWERK_ERROR_LINK:
            return "it is a symbolic link";
        default:
            // Empty tells DescribeFailure to leave out the colon and give the step alone.
            return "";
    }
}

// The layout reader's own sentence, from the fault kept in the record.
std::string LayoutWords(const ClipwerkFailure& failure) {
    // The low byte of detail is a tag: 0xFF means detail2 holds a metadata fault, and another
    // value is itself the layout fault. A layout fault numbered 0xFF would therefore be misread.
    if ((failure.detail & 0xFF) == 0xFF) {
        return wave::MetadataFaultText(static_cast<wave::MetadataFault>(failure.detail2));
    }
    wave::LayoutVerdict verdict;
    // The fault sits in the low 8 bits and the offset above them: a detail of 0x2C05 gives fault 5
    // at offset 0x2C, which is 44.
    verdict.fault = static_cast<wave::LayoutFault>(failure.detail & 0xFF);
    verdict.offset = failure.detail >> 8;
    verdict.detail = failure.detail2;
    // The same detail2 is also read as two 32-bit halves for a format fault: 0x0000000200000010
    // gives format fault 2 with detail 16.
    verdict.format.fault = static_cast<wave::FormatFault>(failure.detail2 >> 32);
    verdict.format.detail = static_cast<uint32_t>(failure.detail2);
    return wave::DescribeLayoutFault(verdict);
}

// The cause of a failure that is no failed system call.
std::string CauseWords(const ClipwerkFailure& failure) {
    // What the two numbers mean depends on the step, so code that records a failure must pass them
    // in the order the sentence below uses them.
    const std::string a = std::to_string(failure.detail);
    const std::string b = std::to_string(failure.detail2);
    switch (failure.step) {
        case CLIPWERK_FAILED_SPACE_FLOOR:
            return "not enough free space: " + a + " MB free, less than the floor of " + b +
                   " MB to keep";
        case CLIPWERK_FAILED_SPACE_NEEDED:
            return "not enough free space: the job needs " + a + " MB above the floor, only " + b +
                   " are free above it";
        case CLIPWERK_FAILED_SPACE_UNKNOWN:
            return failure.kind == CLIPWERK_ERROR_NOT_FOUND ||
                           failure.kind == CLIPWERK_ERROR_NO_FOLDER
                       ? "no such folder"
                       : "cannot measure its free space";
        case CLIPWERK_FAILED_FORMAT:
            return "not a 16-bit PCM WAVE file that the jobs take";
        case CLIPWERK_FAILED_FORMATS_DIFFER:
            // Zero means the differing field was not recorded; otherwise detail is the FormatField
            // to name.
            return failure.detail == 0
                       ? "its format differs from the input before it"
                       : std::string("it differs from the first input in its ") +
                             wave::FormatFieldName(static_cast<wave::FormatField>(failure.detail));
        case CLIPWERK_FAILED_LAYOUT:
            return LayoutWords(failure);
        case CLIPWERK_FAILED_NAMES:
            return "two names of the job lead to one file";
        case CLIPWERK_FAILED_CHANGED:
            return "another program changed it after the job was planned";
        case CLIPWERK_FAILED_ENDED_EARLY:
            return "it ended before the audio that was planned";
        case CLIPWERK_FAILED_TOO_LARGE:
            return "the combined file would pass the 2 GiB that this library makes";
        case CLIPWERK_FAILED_EMPTY_PIECE:
            // With detail 1000 and detail2 900 this reads "the lengths add up to 1000 frames, more
            // than the 900 it holds". A detail of zero means there are no totals to quote.
            return failure.detail == 0 ? "a piece would be empty"
                                       : "the lengths add up to " + a + " frames, more than the " +
                                             b + " it holds, so the last piece would be empty";
        case CLIPWERK_FAILED_MEMORY:
            return "out of memory";
        case CLIPWERK_FAILED_IN_PLACE:
            return failure.detail == CLIPWERK_IN_PLACE_NO_DS64_ROOM
                       ? "it cannot be extended in place past 4 GiB: it is a RIFF file without a "
                         "JUNK chunk of at least 28 bytes first to turn into the ds64 chunk of "
                         "an RF64 file; write the combine to a new file"
                       : "it cannot be extended in place: its audio begins past 4 GiB";
        default:
            // Empty sends DescribeFailure to the step and kind wording, so a new step without a
            // case here is described as a failed system call.
            return "";
    }
}

}  // namespace

void FailureRecord::Keep(const ClipwerkFailure& failure) {
    std::lock_guard<std::mutex> guard(lock_);
    // The test and the copy share one lock, so two threads failing together cannot both count as
    // first.
    if (!kept_) {
        failure_ = failure;
        kept_ = true;
    }
}

void FailureRecord::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    kept_ = false;
    failure_ = ClipwerkFailure{};
}

bool FailureRecord::AddRestoreCode(int native) {
    std::lock_guard<std::mutex> guard(lock_);
    // The code is only added to a kept failure; the original cause stays as it was.
    if (kept_) {
        failure_.restoreCode = native;
    }
    return kept_;
}

bool FailureRecord::Read(ClipwerkFailure* out) const {
    std::lock_guard<std::mutex> guard(lock_);
    *out = kept_ ? failure_ : ClipwerkFailure{};
    return kept_;
}

void KeepCallFailure(const ClipwerkFailure& failure) {
    if (!tCallKept) {
        tCallFailure = failure;
        tCallKept = true;
    }
}

bool PeekCallFailure(ClipwerkFailure* out) {
    *out = tCallKept ? tCallFailure : ClipwerkFailure{};
    return tCallKept;
}

void ClearCallFailure() {
    // The old tCallFailure may stay in place, since PeekCallFailure does not return it while the
    // flag is false.
    tCallKept = false;
    tCallRefusal.Clear();
}

// The refusals are the library's own ASCII sentences, well within the buffer.
HRESULT RefuseCall(HRESULT result, const std::string& sentence) {
    // Returning the result lets a caller refuse in one statement, as PrepareDivide does with its
    // argument checks.
    tCallRefusal.Set(sentence);
    return result;
}

bool PeekCallRefusal(std::string* out) {
    *out = std::string(tCallRefusal.View());
    // Empty text stands for no refusal, so a refusal needs a sentence that is not empty.
    return !out->empty();
}

// Who failed when the record holds no name: the file by its part, so that the sentence still
// says which (an empty output name gives an empty folder name too).
static std::string UnnamedFile(const ClipwerkFailure& failure) {
    // The index is printed as it stands, so it must already count from one, as CheckDivideFolders
    // does by passing k + 1.
    const std::string place = std::to_string(failure.index);
    switch (failure.role) {
        case CLIPWERK_ROLE_SOURCE:
            return "the source (its name is empty)";
        case CLIPWERK_ROLE_PIECE:
            return "output " + place + " (its name is empty)";
        case CLIPWERK_ROLE_INPUT:
            return "input " + place + " (its name is empty)";
        case CLIPWERK_ROLE_OUTPUT:
            return "the output (its name is empty)";
        case CLIPWERK_ROLE_FOLDER:
            return "the output's folder (the output's name is empty)";
        default:
            return "the job";
    }
}

std::string DescribeFailure(const ClipwerkFailure& failure) {
    const std::string name =
        failure.name[0] != '\0' ? std::string(failure.name) : UnnamedFile(failure);
    std::string cause = CauseWords(failure);
    // A specific cause wins; the kind is looked up only when the step has none.
    if (cause.empty()) {
        const std::string kind = KindWords(failure);
        cause = StepWords(failure) + (kind.empty() ? "" : ": " + kind);
    }
    // Zero means no system call failed, so no number is shown.
    if (failure.nativeCode != 0) {
        cause += " (error " + std::to_string(failure.nativeCode) + ")";
    }
    return name + ": " + cause;
}

void SetFailureName(ClipwerkFailure* failure, const std::string& name) {
    // One byte is held back for the terminator.
    size_t length = std::min(name.size(), sizeof failure->name - 1);
    // A UTF-8 sequence is cut before its lead byte, never inside.
    if (length < name.size()) {
        // name[length] is the first byte to be dropped. If it is the third byte of a three-byte
        // character, the loop steps back twice to the lead byte and the whole character goes.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(failure->name, name.data(), length);
    failure->name[length] = '\0';
}

}  // namespace clipwerk::component
