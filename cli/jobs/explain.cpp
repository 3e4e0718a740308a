#include "cli/jobs/explain.h"

#include <cstdlib>
#include <filesystem>

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

std::optional<long long> ParseNumber(const std::string& text, size_t* at) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str() + *at, &end, 10);
    if (end == text.c_str() + *at) {
        return std::nullopt;
    }
    *at = static_cast<size_t>(end - text.c_str());
    return value;
}

// The library prints its unsigned MB counts with %d: read them back as unsigned 32-bit values.
std::string Mb(long long value) {
    return std::to_string(value < 0 ? value + 0x100000000ll : value) + " MB";
}

}  // namespace

std::optional<std::string> FindLine(const LogLines& lines, const std::string& marker) {
    for (const std::string& line : lines) {
        if (line.find(marker) != std::string::npos) {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<long long> NumberAfter(const LogLines& lines, const std::string& marker) {
    const auto line = FindLine(lines, marker);
    if (!line) {
        return std::nullopt;
    }
    size_t at = line->find(marker) + marker.size();
    return ParseNumber(*line, &at);
}

std::optional<std::pair<long long, long long>> PairAfter(const LogLines& lines,
                                                         const std::string& marker) {
    const auto line = FindLine(lines, marker);
    if (!line) {
        return std::nullopt;
    }
    size_t at = line->find(marker) + marker.size();
    const auto first = ParseNumber(*line, &at);
    if (!first || at >= line->size() || (*line)[at] != '/') {
        return std::nullopt;
    }
    ++at;
    const auto second = ParseNumber(*line, &at);
    if (!second) {
        return std::nullopt;
    }
    return std::make_pair(*first, *second);
}

std::string OpenWords(int code) {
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
        default:
            return "cannot create it: " + sys::ErrorText(code);
    }
}

std::string ReadWords(int code) {
    if (code == sys::kNotRegularCode) {
        return "cannot read it: it is not a regular file";
    }
    switch (sys::CauseOf(code)) {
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

std::optional<std::string> SpaceWords(const LogLines& lines, const std::string& method,
                                      const std::string& folder) {
    const std::string prefix = "CClipwerk::" + method + "() is failed by ";
    for (const char* spelling : {"HardDiskRemain shartage ", "HardDiskRemain shortage "}) {
        const auto floor = PairAfter(lines, prefix + spelling);
        if (floor) {
            return folder + ": not enough free space: " + Mb(floor->first) +
                   " free, less than the floor of " + Mb(floor->second) + " to keep (see --floor)";
        }
    }
    const auto need = PairAfter(lines, " and HardDiskRemain shortage ");
    if (need && FindLine(lines, prefix + "InvalidSize")) {
        return folder + ": not enough free space: the job needs " + Mb(need->first) +
               " above the floor, only " + Mb(need->second) + " are free above it";
    }
    if (FindLine(lines, prefix + "GetHardDiskRemain()")) {
        const bool missing = FindLine(lines, "not found path").has_value();
        return folder + (missing ? ": no such folder" : ": cannot measure its free space");
    }
    return std::nullopt;
}

std::string CopyWords(const LogLines& lines, const std::string& source, const std::string& output) {
    const std::string prefix = "CClipwerk::CopyAudioData() is failed by ";
    if (const auto floor = PairAfter(lines, prefix + "HardDiskRemain shortage ")) {
        return FolderOf(output) + ": not enough free space: " + Mb(floor->first) +
               " free, less than the floor of " + Mb(floor->second) +
               " to keep (see --floor); the job stopped at " + output;
    }
    if (FindLine(lines, prefix + "GetHardDiskRemain()")) {
        return FolderOf(output) + ": cannot measure its free space; the job stopped at " + output;
    }
    if (const auto line = FindLine(lines, prefix + "ReadFile()")) {
        const auto code = NumberAfter(lines, line->find("stereo") != std::string::npos
                                                 ? "ReadFile() on stereo "
                                                 : "ReadFile() on monaural ");
        return source + ": cannot read it: " + sys::ErrorText(code ? int(*code) : sys::kIoCode);
    }
    if (const auto code = NumberAfter(lines, prefix + "WriteFile() ")) {
        return output + ": " + WriteWords(int(*code));
    }
    if (FindLine(lines, prefix + "UnexpectedEndOfFile")) {
        return source +
               ": it ended before the audio that was planned (did another program "
               "shorten it?)";
    }
    if (FindLine(lines, prefix + "E_OUTOFMEMORY")) {
        return output + ": out of memory";
    }
    return output + ": the copy failed";
}

std::optional<std::string> FormatDifference(const std::string& previousName,
                                            const WaveProbe& previous,
                                            const std::string& currentName,
                                            const WaveProbe& current) {
    const std::string head = currentName + ": formats differ: " + previousName + " is ";
    if (previous.bitsPerSample != current.bitsPerSample) {
        return head + std::to_string(previous.bitsPerSample) + "-bit, this one " +
               std::to_string(current.bitsPerSample) + "-bit";
    }
    if (previous.channels != current.channels) {
        return head + ChannelWords(previous.channels) + ", this one " +
               ChannelWords(current.channels);
    }
    if (previous.sampleRate != current.sampleRate) {
        return head + std::to_string(previous.sampleRate) + " Hz, this one " +
               std::to_string(current.sampleRate) + " Hz";
    }
    return std::nullopt;
}

std::string FolderOf(const std::string& path) {
    const auto parent = sys::Utf8Of(sys::PathOf(path).parent_path());
    return parent.empty() ? "/" : parent;
}

}  // namespace clipwerk::cli
