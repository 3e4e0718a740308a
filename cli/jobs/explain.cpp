/*
 * Turns error codes and recorded failures into one-line causes, and tells how the frames of two
 * inputs differ. The functions that take a bare code look for special codes first, then group the
 * rest with sys::CauseOf and fall back on the system's own text; they name no file, so the caller
 * has to put the name in front. SpaceWords and CopyWords choose by the failure's step instead, and
 * their lines, like those of FormatDifference, already begin with a path. All of them only build
 * strings and keep no state.
 */
#include "cli/jobs/explain.h"

#include <filesystem>

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

// Adds the unit and converts nothing: the value must already be in megabytes.
std::string Mb(uint64_t value) { return std::to_string(value) + " MB"; }

bool MissingFolder(const ClipwerkFailure& failure) {
    return failure.kind == CLIPWERK_ERROR_NOT_FOUND || failure.kind == CLIPWERK_ERROR_NO_FOLDER;
}

}  // namespace

std::string OpenWords(int code) {
    // The exact code is compared before CauseOf groups codes, so this wording wins over whatever
    // group it might fall in. ReadWords and WriteWords keep the same order.
    if (code == sys::kNotRegularCode) {
        return "it is not a regular file";
    }
    switch (sys::CauseOf(code)) {
        case sys::Cause::kNoFile:
            return "no such file";
        case sys::Cause::kDenied:
            return "permission denied";
        case sys::Cause::kFolder:
            return "it is a folder, not a file";
        case sys::Cause::kBusy:
            return "another job is writing it; try again once that job has ended";
        case sys::Cause::kReadOnly:
            return "the volume is read-only";
        default:
            return "cannot open it: " + sys::ErrorText(code);
    }
}

std::string CreateWords(int code) {
    // The job checks what stood at the name when it was planned; these say that it changed.
    if (code == sys::kChangedCode) {
        return "another file took its place after the job was planned; nothing was written to it";
    }
    switch (sys::CauseOf(code)) {
        case sys::Cause::kExists:
            return "it appeared after the job was planned; nothing was written to it";
        case sys::Cause::kLink:
            return "it is a symbolic link; no job writes through one: give another name";
        // Both causes get one wording: when a file is being created, "not found" can only concern
        // the folder it should go in.
        case sys::Cause::kNoFile:
        case sys::Cause::kNoFolder:
            return "cannot create it: no such folder";
        case sys::Cause::kDenied:
            return "cannot create it: permission denied";
        case sys::Cause::kReadOnly:
            return "cannot create it: the volume is read-only";
        case sys::Cause::kBusy:
            return "cannot create it: another job has it open";
        case sys::Cause::kFolder:
            return "cannot create it: it is a folder";
        // Causes without a wording of their own, a full device among them, still say which
        // operation failed before the system's text.
        default:
            return "cannot create it: " + sys::ErrorText(code);
    }
}

std::string ReadWords(int code) {
    if (code == sys::kNotRegularCode) {
        return "cannot read it: it is not a regular file";
    }
    switch (sys::CauseOf(code)) {
        // The same cause reads "no such file" in OpenWords; here the input was there at planning,
        // so it must have vanished since.
        case sys::Cause::kNoFile:
            return "cannot read it: it is gone";
        case sys::Cause::kDenied:
            return "cannot read it: permission denied";
        case sys::Cause::kBusy:
            return "cannot read it: another job has it open";
        default:
            return "cannot read it: " + sys::ErrorText(code);
    }
}

std::string WriteWords(int code) {
    if (code == sys::kNotRegularCode) {
        return "cannot write it: it is not a regular file";
    }
    switch (sys::CauseOf(code)) {
        // The device itself ran out during a write. Falling below the floor is a different
        // failure, told by step in SpaceWords and CopyWords.
        case sys::Cause::kNoSpace:
            return "cannot write it: no space left on the device";
        case sys::Cause::kBusy:
            return "cannot write it: another job has it open; try again once that job has ended";
        case sys::Cause::kReadOnly:
            return "cannot write it: the volume is read-only";
        default:
            return "cannot write it: " + sys::ErrorText(code);
    }
}

// Judges by step alone. An empty result means that the failure is not about space, and the caller
// has to explain it some other way.
std::optional<std::string> SpaceWords(const ClipwerkFailure& failure, const std::string& folder) {
    switch (failure.step) {
        case CLIPWERK_FAILED_SPACE_FLOOR:
            // For this step detail is the free space and detail2 the floor: 150 and 200 give "150
            // MB free, less than the floor of 200 MB".
            return folder + ": not enough free space: " + Mb(failure.detail) +
                   " free, less than the floor of " + Mb(failure.detail2) +
                   " to keep (see --floor)";
        case CLIPWERK_FAILED_SPACE_NEEDED:
            // Here the fields mean something else: detail is what the job needs, and detail2 is
            // what is free above the floor, not the total free space.
            return folder + ": not enough free space: the job needs " + Mb(failure.detail) +
                   " above the floor, only " + Mb(failure.detail2) + " are free above it";
        case CLIPWERK_FAILED_SPACE_UNKNOWN:
            // The space could not be measured; the failure's kind tells a folder that is absent
            // from one that exists but gave no figure.
            return folder + (MissingFolder(failure) ? ": no such folder"
                                                    : ": cannot measure its free space");
        default:
            return std::nullopt;
    }
}

// Unlike SpaceWords it returns words for every step. Read failures and early ends are laid to the
// source, write and memory failures to the output, and space failures to the output's folder.
std::string CopyWords(const ClipwerkFailure& failure, const std::string& source,
                      const std::string& output) {
    switch (failure.step) {
        case CLIPWERK_FAILED_SPACE_FLOOR:
            return FolderOf(output) + ": not enough free space: " + Mb(failure.detail) +
                   " free, less than the floor of " + Mb(failure.detail2) +
                   " to keep (see --floor); the job stopped at " + output;
        case CLIPWERK_FAILED_SPACE_UNKNOWN:
            return FolderOf(output) + ": cannot measure its free space; the job stopped at " +
                   output;
        case CLIPWERK_FAILED_READ:
            // A read failure can come without a system code; the text for 0 would describe no
            // error, so a general I/O code stands in.
            return source + ": cannot read it: " +
                   sys::ErrorText(failure.nativeCode != 0 ? failure.nativeCode : sys::kIoCode);
        case CLIPWERK_FAILED_WRITE:
            // WriteWords gives the cause without a name, hence the output in front.
            return output + ": " + WriteWords(failure.nativeCode);
        case CLIPWERK_FAILED_ENDED_EARLY:
            return source +
                   ": it ended before the audio that was planned (did another program "
                   "shorten it?)";
        case CLIPWERK_FAILED_MEMORY:
            return output + ": out of memory";
        default:
            return output + ": the copy failed";
    }
}

namespace {

// The fields of a frame that a combine compares, as the frame-exact interface reads them where it
// takes the file, else as IClipwerk's check read them.
struct FrameFormat {
    // FrameFormatOf fills these fields by position, so a field added or moved here must be matched
    // in both of its return statements.
    bool isFloat = false;
    uint16_t bits = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
};

// The WAVE format tag for IEEE float samples.
constexpr uint16_t kFloatTag = 3;

FrameFormat FrameFormatOf(const WaveProbe& probe) {
    const FramesLayout& layout = probe.layout;
    // An accepted layout supplies all the fields; the two readings are never mixed within one
    // format.
    if (layout.accepted) {
        return {layout.isFloat, layout.bitsPerSample, layout.channels, layout.sampleRate,
                layout.blockAlign};
    }
    // The float tag can stand in the format itself or in the sub-format of its extension. Both
    // count as float, so two such files do not differ by header style alone.
    const bool isFloat = probe.formatTag == kFloatTag ||
                         (probe.extension.tagged && probe.extension.subFormatTag == kFloatTag);
    return {isFloat, probe.bitsPerSample, probe.channels, probe.sampleRate, probe.blockAlign};
}

// "24-bit", or "32-bit IEEE float" and "32-bit integer" where the kind of sample differs.
std::string SampleWords(const FrameFormat& format, bool withKind) {
    std::string words = std::to_string(format.bits) + "-bit";
    if (withKind) {
        words += format.isFloat ? " IEEE float" : " integer";
    }
    return words;
}

}  // namespace

// The first field in which the frames differ, in the order of the library's own comparison but
// for the sample size, which is named with the kind of sample when that differs too. Valid bits
// and the channel mask are the first input's, as the library keeps them.
std::optional<std::string> FormatDifference(const std::string& previousName,
                                            const WaveProbe& previous,
                                            const std::string& currentName,
                                            const WaveProbe& current) {
    const FrameFormat was = FrameFormatOf(previous);
    const FrameFormat now = FrameFormatOf(current);
    const std::string head = currentName + ": formats differ: " + previousName + " is ";
    // Without the kind, 32-bit float against 32-bit integer would read "32-bit, this one 32-bit".
    // When only the size differs the kind is left out: "16-bit, this one 24-bit".
    const bool kindDiffers = was.isFloat != now.isFloat;
    if (kindDiffers || was.bits != now.bits) {
        return head + SampleWords(was, kindDiffers) + ", this one " + SampleWords(now, kindDiffers);
    }
    if (was.channels != now.channels) {
        return head + ChannelWords(was.channels) + ", this one " + ChannelWords(now.channels);
    }
    if (was.rate != now.rate) {
        return head + std::to_string(was.rate) + " Hz, this one " + std::to_string(now.rate) +
               " Hz";
    }
    // Reached only when sample kind, bits, channels and rate agree, so the frames differ in
    // storage alone: stereo 24-bit samples can take 6 or 8 bytes a frame.
    if (was.blockAlign != now.blockAlign) {
        return head + "of a block align of " + std::to_string(was.blockAlign) +
               " bytes, this one of " + std::to_string(now.blockAlign);
    }
    // Empty means that the two inputs agree in every field compared here.
    return std::nullopt;
}

// Works on the text of the path and does not ask the disk whether the folder exists:
// "/data/take.wav" gives "/data". The path goes through sys::PathOf and back through sys::Utf8Of,
// so the result is UTF-8 for the messages.
std::string FolderOf(const std::string& path) {
    const auto parent = sys::Utf8Of(sys::PathOf(path).parent_path());
    return parent.empty() ? "/" : parent;
}

}  // namespace clipwerk::cli
