// clipwerk combine: the inputs, in order, into one output, or appended to the first input.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cli/commands/command_entry.h"
#include "cli/commands/commands.h"
#include "cli/jobs/clobber.h"
#include "cli/jobs/combine_stream.h"
#include "cli/jobs/context.h"
#include "cli/jobs/divide_pieces.h"
#include "cli/jobs/divide_report.h"
#include "cli/jobs/held_frames.h"
#include "cli/jobs/job.h"
#include "cli/jobs/name_keys.h"
#include "cli/jobs/output_folders.h"
#include "cli/jobs/progress.h"
#include "cli/jobs/tail_chunks.h"
#include "cli/system/system.h"
#include "cli/system/wide.h"
#include "cli/text/lengths.h"
#include "cli/text/shown.h"

namespace clipwerk::cli {

namespace {

int CombineLine(const CommandLine& line) {
    const auto output = line.values.find("output");
    if (output == line.values.end()) {
        throw UsageError("combine needs -o OUTPUT");
    }
    const auto list = line.values.find("lengths-from");
    if (list == line.values.end()) {
        NeedWords(line, 1, "at least one input");
    }
    if (output->second == "-" && line.common.json) {
        throw UsageError(
            "-o - writes the audio to standard output, where --json would write "
            "its document: give one of them");
    }
    for (const std::string& word : line.words) {
        if (word == "-") {
            throw UsageError(
                "'-' is no input: give the names of the inputs, or -L - to read "
                "them from standard input, one a line");
        }
    }
    CombineRequest request(line.words, output->second);
    request.inputList = list == line.values.end() ? "" : list->second;
    request.dropTags = line.dropTags;
    return RunCombine(request, line.common);
}

const char* const kCombineOptions[] = {"output",     "lengths-from", "drop-tags", "force",
                                       "no-clobber", "json",         "floor"};

}  // namespace

const CommandEntry kCombineCommand = {
    .name = "combine",
    .usage = "combine -o OUTPUT INPUT...\ncombine -o OUTPUT -L LIST",
    .summary =
        "join the inputs, in order, into OUTPUT; when OUTPUT is the\n"
        "first input, the others are appended to it. -o - writes the\n"
        "combined WAVE file to standard output. -L LIST reads the\n"
        "inputs' names from LIST, one a line, after any given as words.",
    .options = kCombineOptions,
    .run = CombineLine,
};

namespace {

// The largest combined file, header included, that this library makes: 2 GiB. The WAVE
// format's 32-bit sizes would allow up to 4 GiB.
constexpr uint64_t kLargestOutput = 0x80000000ull;

// The names of -L, one a line; blank lines are skipped and a line's CR (of a CR LF list) is no
// part of its name. A refusal in words, or empty.
std::string ReadInputList(const std::string& list, std::vector<std::string>* names, bool* stopped) {
    std::string text;
    if (std::string refusal = ReadListFile(list, &text, stopped); !refusal.empty()) {
        return refusal;
    }
    const size_t before = names->size();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string name = text.substr(start, end - start);
        if (!name.empty() && name.back() == '\r') {
            name.pop_back();
        }
        if (name == "-") {
            return (list == "-" ? std::string("standard input") : Shown(list)) +
                   ": '-' is no input name";
        }
        if (!name.empty()) {
            names->push_back(std::move(name));
        }
        start = end + 1;
    }
    if (names->size() == before && names->empty()) {
        return (list == "-" ? std::string("standard input") : Shown(list)) + ": it names no input";
    }
    return "";
}

struct Combine {
    std::vector<std::string> inputs;
    std::vector<WaveProbe> probes;
    std::string output;
    bool inPlace = false;
    // Into a new output: the job goes through the frame-exact interface, which has no 2 GiB
    // limit and keeps the first input's metadata. In place it keeps IClipwerk's own checks.
    bool framesDoor = false;
    // The output's device and inode as the command's last look while the job ran saw them.
    std::optional<std::pair<uint64_t, uint64_t>> made;

    uint64_t AudioBytes() const {
        uint64_t total = 0;
        for (const WaveProbe& probe : probes) {
            total += probe.dataSize;
        }
        return total;
    }
    // The input that names the output, after the first one, or nothing. `foldCase` also takes
    // a name that differs in case only, as the library's own check does.
    std::optional<size_t> OutputAmongLaterInputs(bool foldCase) const {
        NameKeys keys;
        const NameKey target = keys.Of(output);
        for (size_t i = 1; i < inputs.size(); ++i) {
            if (SameKey(keys.Of(inputs[i]), target, foldCase)) {
                return i;
            }
        }
        return std::nullopt;
    }
    // The first input from `from` on whose length or audio size is not what it was when the
    // job was planned.
    std::optional<size_t> ChangedInput(size_t from) const {
        for (size_t i = from; i < inputs.size(); ++i) {
            const WaveProbe now = FramesView(ProbeWave(inputs[i]));
            if (now.fileSize != probes[i].fileSize || now.dataSize != probes[i].dataSize) {
                return i;
            }
        }
        return std::nullopt;
    }
};

// An input that IClipwerk refuses and the frame-exact interface takes.
bool OnlyFramesDoorTakes(const WaveProbe& probe) {
    return !probe.accepted && FramesView(probe).accepted;
}

std::string Ordinal(size_t index) { return "input " + std::to_string(index + 1); }

// 2147483648 as 2,147,483,648.
std::string Grouped(uint64_t number) {
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// A duration with its frames, which are exact where the duration is rounded.
std::string ExactDuration(uint64_t frames, uint32_t rate) {
    return FormatDuration(rate == 0 ? 0 : double(frames) / rate) + " (" + Grouped(frames) +
           (frames == 1 ? " frame)" : " frames)");
}

// The input the library stopped at: the first that cannot be read or is refused.
std::string InputWords(const Combine& job) {
    for (size_t i = 0; i < job.inputs.size(); ++i) {
        const WaveProbe& probe = job.probes[i];
        if (!probe.opened) {
            return job.inputs[i] + ": " + OpenWords(probe.openError);
        }
        if (!probe.accepted) {
            return job.inputs[i] + ": " + probe.reason;
        }
        if (i > 0) {
            if (const auto differ =
                    FormatDifference(job.inputs[i - 1], job.probes[i - 1], job.inputs[i], probe)) {
                return *differ;
            }
        }
    }
    return "";
}

// The job with its inputs read again, as they are now.
Combine Reprobed(const Combine& job) {
    Combine now = job;
    for (size_t i = 0; i < now.inputs.size(); ++i) {
        now.probes[i] = now.inPlace && !now.framesDoor ? ProbeIdleWave(now.inputs[i])
                                                       : FramesView(ProbeIdleWave(now.inputs[i]));
    }
    return now;
}

// The input a failure names, or nothing.
std::optional<size_t> InputOf(const Combine& job, const ClipwerkFailure& failure) {
    if (failure.role == CLIPWERK_ROLE_INPUT && failure.index >= 1 &&
        size_t(failure.index) <= job.inputs.size()) {
        return size_t(failure.index) - 1;
    }
    return std::nullopt;
}

std::string PrepareWords(const Combine& job, const ClipwerkFailure& failure, HRESULT hr) {
    if (failure.step == CLIPWERK_FAILED_NAMES) {
        auto index = job.OutputAmongLaterInputs(false);
        if (!index) {
            index = job.OutputAmongLaterInputs(true);
        }
        return job.output + ": it is also " + (index ? Ordinal(*index) : "a later input") +
               "; only the first input may be the output (it is then extended in place)";
    }
    const std::string input = InputWords(job);
    // An input that was read right when the command looked, refused by the library next: it
    // changed or turned busy meanwhile, and is named as it is now.
    if (const auto index = InputOf(job, failure);
        index && input.empty() &&
        (failure.step == CLIPWERK_FAILED_OPEN || failure.step == CLIPWERK_FAILED_READ)) {
        return job.inputs[*index] + ": " + ReadWords(failure.nativeCode);
    }
    if (failure.step == CLIPWERK_FAILED_OPEN || failure.step == CLIPWERK_FAILED_FORMAT ||
        failure.step == CLIPWERK_FAILED_FORMATS_DIFFER) {
        if (!input.empty()) {
            return input;
        }
        const std::string now = InputWords(Reprobed(job));
        return now.empty() ? job.output + ": an input was refused" : now;
    }
    const uint64_t header = job.inPlace ? job.probes[0].dataPos : 44;
    if (failure.step == CLIPWERK_FAILED_CREATE) {
        return job.output + ": " + CreateWords(failure.nativeCode);
    }
    if (failure.step == CLIPWERK_FAILED_IN_PLACE) {
        return job.output +
               (failure.detail == CLIPWERK_IN_PLACE_NO_DS64_ROOM
                    ? ": the combined file would pass 4 GiB, and it has no JUNK chunk of at least "
                      "28 bytes first to become the ds64 chunk of an RF64 file, so it cannot be "
                      "extended in place; write the combine to a new file with -o"
                    : ": its audio begins past 4 GiB, so it cannot be extended in place");
    }
    if (failure.step == CLIPWERK_FAILED_TOO_LARGE) {
        return job.output + ": the combined file would hold " + Grouped(job.AudioBytes() + header) +
               " bytes; this library makes combined files of at most 2 GiB (" +
               Grouped(kLargestOutput) + " bytes), although the WAVE format holds up to 4 GiB";
    }
    if (const auto space = SpaceWords(failure, FolderOf(job.output))) {
        return *space;
    }
    if (!input.empty()) {
        return input;
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return job.output + ": the library refused the combine (" + code + ")";
}

std::string RunWords(const Combine& job, const JobEvent& event, const ClipwerkFailure& failure) {
    const auto changed = job.ChangedInput(job.inPlace ? 1 : 0);
    const auto input = InputOf(job, failure);
    const std::string inputName =
        input ? job.inputs[*input] : (changed ? job.inputs[*changed] : "an input");
    // In place the library checks the target before it appends and before it counts what it
    // appended; a target changed by another program is left as it is found. Every input is
    // checked again at its turn.
    if (failure.step == CLIPWERK_FAILED_CHANGED) {
        return (job.inPlace && !changed ? job.output
                : changed               ? job.inputs[*changed]
                                        : inputName) +
               ": another program changed it after the combine was planned";
    }
    if (failure.step == CLIPWERK_FAILED_FLUSH) {
        return job.output + ": could not put it on storage: " + sys::ErrorText(failure.nativeCode);
    }
    // In place, the first input is the output.
    const bool target = job.inPlace && input == size_t{0};
    switch (event.code) {
        case NOTIFY_COPY_ERROR:
            if (failure.step == CLIPWERK_FAILED_ENDED_EARLY && target) {
                return job.output + ": it holds less audio than its header counts";
            }
            return CopyWords(failure, inputName, job.output);
        case NOTIFY_FILE_ERROR:
            if (failure.step == CLIPWERK_FAILED_OPEN && input && !target) {
                return job.inputs[*input] + ": " + ReadWords(failure.nativeCode);
            }
            if (failure.step == CLIPWERK_FAILED_CREATE || failure.step == CLIPWERK_FAILED_OPEN) {
                return job.output + ": " + CreateWords(failure.nativeCode);
            }
            if (failure.step == CLIPWERK_FAILED_READ && input && !target) {
                return job.inputs[*input] + ": " + ReadWords(failure.nativeCode);
            }
            return job.output + ": cannot move within the file";
        case NOTIFY_WRITE_ERROR:
            if (failure.step == CLIPWERK_FAILED_WRITE) {
                return job.output + ": " + WriteWords(failure.nativeCode);
            }
            return job.output + ": cannot write it";
        default:
            return job.output + ": the combine failed";
    }
}

// What a failed in-place combine left of the target: the library puts it back to its own
// audio before it reports the failure, and records when it cannot.
std::string TargetWords(const Combine& job, const ClipwerkFailure& failure,
                        const WaveProbe& result) {
    const WaveProbe& first = job.probes[0];
    // A changed input fails the job before the target is counted; the target is put back.
    if (failure.step == CLIPWERK_FAILED_CHANGED && !job.ChangedInput(1)) {
        return "; it was left as found";
    }
    if (failure.restoreCode != 0 || failure.step == CLIPWERK_FAILED_RESTORE) {
        const int code = failure.restoreCode != 0 ? failure.restoreCode : failure.nativeCode;
        return "; " + job.output + " could not be put back as it was (" + sys::ErrorText(code) +
               ") and may hold part of what was appended: run " + "'clipwerk repair " + job.output +
               "'";
    }
    // Put back, or never touched (a target another job held is refused before any write).
    if (result.opened && result.fileSize == first.fileSize && result.dataSize == first.dataSize) {
        return "; " + job.output + " is as it was";
    }
    // The library put back what it wrote, so a difference is another program's doing.
    return "; " + job.output + " is no longer as it was before this job (another program may " +
           "have changed it): see 'clipwerk info " + job.output + "'";
}

// A name as the system's shell takes it in one word.
using sys::ShellWord;

// A name beside the target for the appended audio that no file has yet: a-appended.wav, or
// a-appended-2.wav and on.
std::string AppendedName(const std::string& target) {
    const std::filesystem::path path = sys::PathOf(target);
    const std::string stem = sys::Utf8Of(path.stem());
    const std::string extension = sys::Utf8Of(path.extension());
    const std::filesystem::path folder = path.parent_path();
    std::filesystem::path name;
    for (int i = 1; i < 1000; ++i) {
        const std::string suffix = i == 1 ? "-appended" : "-appended-" + std::to_string(i);
        name = folder / sys::PathOf(stem + suffix + extension);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
            break;
        }
    }
    return sys::Utf8Of(name);
}

// A stop keeps what was appended to the target, and its header counts it: what it holds now,
// and how to cut the appended audio off again where a divide can cut exactly at its old end.
std::vector<std::string> InPlaceStopWords(const Combine& job, const WaveProbe& result) {
    const WaveProbe& first = job.probes[0];
    const uint64_t own = first.Frames();
    const uint64_t now = result.Frames();
    if (!result.opened) {
        return {"clipwerk: stopped; " + job.output + " cannot be read now: see 'clipwerk info " +
                job.output + "'"};
    }
    if (now <= own) {
        return {"clipwerk: stopped; nothing was appended before the stop: " + job.output +
                " holds its own " + ExactDuration(own, first.sampleRate) + " as before"};
    }
    const std::string held = "clipwerk: stopped; " + job.output + " now holds its own " +
                             ExactDuration(own, first.sampleRate) + " and " +
                             ExactDuration(now - own, first.sampleRate) +
                             " appended before the stop; its header counts them all";
    // The divide cuts at any whole frame, so the old end can always be cut at again.
    const std::string target = ShellWord(job.output);
    return {held, "  to go back, cut the appended audio off again into a file of its own: " +
                      std::string("clipwerk divide ") + target + " -l " + std::to_string(own) +
                      "f " + target + " " + ShellWord(AppendedName(job.output))};
}

// Where the audio of the output the job made begins: behind the canonical header of
// IClipwerk's combine, or behind the frame-exact interface's own header as the layout reader
// finds it; 0 for a file that holds neither.
uint64_t MadeHeaderBytes(const Combine& job, const WaveProbe& now) {
    if (!job.framesDoor) {
        return now.layoutIntact && now.dataPos == 44 ? 44 : 0;
    }
    const FramesLayout& layout = now.layout;
    return layout.read && layout.accepted && layout.container == "RIFF" ? layout.dataOffset : 0;
}

// Whether `now` is the file the job made: the one it saw while it ran, with the header the job
// writes for the inputs' format, no larger than planned, and held by no job.
bool IsMadeByTheJob(const Combine& job, const WaveProbe& now) {
    uint64_t device = 0;
    uint64_t inode = 0;
    const WaveProbe& first = job.probes[0];
    const uint64_t header = MadeHeaderBytes(job, now);
    const FramesLayout& layout = now.layout;
    const bool format = job.framesDoor ? layout.channels == first.channels &&
                                             layout.sampleRate == first.sampleRate &&
                                             layout.bitsPerSample == first.bitsPerSample
                                       : now.channels == first.channels &&
                                             now.sampleRate == first.sampleRate &&
                                             now.bitsPerSample == first.bitsPerSample;
    return job.made && sys::FileIdOf(job.output, &device, &inode) &&
           std::make_pair(device, inode) == *job.made && !sys::BeingWritten(job.output) &&
           now.opened && header != 0 && format && now.fileSize <= header + job.AudioBytes();
}

// What a failed combine into a new file left: a file whose header counts the audio it holds,
// the whole frames copied before the failure, or nothing. The library leaves its header counting
// nothing; the command makes it count what is there, in the file the job made only.
std::string LeftOutputWords(const Combine& job, const WaveProbe& now) {
    if (!now.opened) {
        return "";  // nothing was made, or nothing that can be read to tell
    }
    const std::string name = job.output;
    if (now.accepted && now.AudioPresent() == now.dataSize) {
        return "; " + name + " holds the " + ExactDuration(now.Frames(), now.sampleRate) +
               " copied before the failure, and its header counts them";
    }
    const std::string repair = "; " + name + " holds part of the combine and its header " +
                               "does not count it: run 'clipwerk repair " + ShellWord(name) + "'";
    if (!job.made) {
        return repair;  // the job ended before it was seen: it cannot be told whose it is
    }
    if (!IsMadeByTheJob(job, now)) {
        return "; " + name + " is left as it is: it is not the file this job made";
    }
    const uint64_t header = MadeHeaderBytes(job, now);
    const HeldFrames held = HeldFramesOf(header, now.fileSize, job.probes[0].FrameBytes());
    const uint64_t audio = held.dataSize;
    const uint64_t length = held.length;
    // Past 4 GiB the sizes need the ds64 chunk, which the command does not write; RIFF keeps
    // 0xFFFFFFFF to say "look in ds64".
    if (length - 8 >= 0xFFFFFFFFull) {
        return repair;
    }
    bool changed = false;
    int error = 0;
    const sys::FieldPatch patches[] = {{4, static_cast<uint32_t>(length - 8)},
                                       {header - 4, static_cast<uint32_t>(audio)}};
    const bool cut =
        length == now.fileSize || sys::CutFile(name, length, now.fileSize, &changed, &error);
    const WaveProbe after =
        cut && sys::PatchFields(name, patches, 2, &error) ? ProbeWave(name) : WaveProbe{};
    const WaveProbe seen = job.framesDoor ? FramesView(after) : after;
    if (!seen.accepted || seen.AudioPresent() != seen.dataSize) {
        return repair;
    }
    return "; " + name + " keeps the " + ExactDuration(seen.Frames(), seen.sampleRate) +
           " copied before the failure, and its header now counts them";
}

// What the output holds once the job has ended, for the --json document.
JsonValue ResultJson(const Combine& job, const WaveProbe& result) {
    return WrittenJson(job.output, result,
                       result.accepted && result.dataSize == job.AudioBytes() &&
                           result.AudioPresent() == result.dataSize);
}

// The job's end in words: the error line, what a stop left in the output, or the result.
int Report(const Context& context, const Combine& job, const JobOutcome& outcome,
           const WaveProbe& result, const ClipwerkFailure& failure, const LogLines& lines) {
    if (outcome.Failed()) {
        const std::string cause = outcome.event ? RunWords(job, *outcome.event, failure)
                                                : job.output + ": the combine failed";
        // An output the library could not create is no file of this job: it is not spoken of.
        const bool notMade = failure.step == CLIPWERK_FAILED_CREATE;
        const std::string left = job.inPlace ? TargetWords(job, failure, result)
                                 : notMade   ? ""
                                             : LeftOutputWords(job, result);
        if (context.options().json) {
            context.document().Set("result", ResultJson(job, FramesView(ProbeWave(job.output))));
        }
        return context.Fail(cause + left, lines);
    }
    if (context.options().json) {
        context.document().Set("result", ResultJson(job, result));
    }
    // A stop that reached the job, whoever asked for it: one that came while the job wrote its
    // last bytes left nothing undone and is no stop.
    const bool complete = result.accepted && result.dataSize == job.AudioBytes() &&
                          result.AudioPresent() == result.dataSize;
    const bool stopped = (outcome.stopRequested && !complete) ||
                         (outcome.event && outcome.event->code == NOTIFY_STOPPED);
    if (stopped && job.inPlace) {
        for (const std::string& line : InPlaceStopWords(job, result)) {
            context.Note(line);
        }
        return context.Finish("stopped", kExitStopped);
    }
    if (stopped) {
        const WaveProbe& first = job.probes[0];
        const double planned =
            first.sampleRate == 0 || first.FrameBytes() == 0
                ? 0
                : double(job.AudioBytes()) / first.FrameBytes() / first.sampleRate;
        context.Note("clipwerk: stopped; " + job.output + " holds " +
                     FormatDuration(result.Seconds()) + " of " + FormatDuration(planned));
        return context.Finish("stopped", kExitStopped);
    }
    const size_t count = job.inputs.size();
    context.Say(job.output + ": " + std::to_string(count) + (count == 1 ? " file" : " files") +
                " combined, " + FormatDuration(result.Seconds()));
    return context.Finish("done", kExitDone);
}

// The frame-exact interface's combine of `count` inputs into `output`.
HRESULT PrepareFramesCombine(IClipwerk* object, BSTR* inputs, size_t count, BSTR output) {
    void* found = nullptr;
    if (FAILED(object->QueryInterface(IID_IClipwerkFrames, &found)) || found == nullptr) {
        return E_NOINTERFACE;
    }
    auto* door = static_cast<IClipwerkFrames*>(found);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    void* data = nullptr;
    HRESULT hr = E_OUTOFMEMORY;
    if (array != nullptr && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        // The names are referred to, not copied: the array frees nothing of the caller's.
        for (size_t i = 0; i < count; ++i) {
            VARIANT& v = static_cast<VARIANT*>(data)[i];
            v.vt = VT_BYREF | VT_BSTR;
            v.pbstrVal = &inputs[i];
        }
        SafeArrayUnaccessData(array);
        VARIANT list{};
        list.vt = VT_ARRAY | VT_VARIANT;
        list.parray = array;
        hr = door->InitCombine(list, output);
    }
    if (array != nullptr) {
        SafeArrayDestroy(array);
    }
    door->Release();
    return hr;
}

int Execute(Context& context, Combine& job) {
    WideNames inputs;
    const auto output = Utf8ToUtf16(job.output);
    if (!output || !inputs.Assign(job.inputs)) {
        return context.Fail("a file name is not valid UTF-8", {});
    }
    WideName outputName(*output);
    const CommonOptions& options = context.options();
    JobClient client(options.floorMb, options.progress && options.redraw);
    if (!client.Ready()) {
        return context.Fail("cannot create the library's object", {});
    }
    const HRESULT prepared =
        !job.framesDoor
            ? client.object()->InitMultiCombineWave(inputs.data(), inputs.size(), outputName.get())
            : PrepareFramesCombine(client.object(), inputs.data(), inputs.size(), outputName.get());
    // The preparation is one call, long with many inputs; a stop asked for meanwhile is
    // honoured before the job starts.
    if (sys::StopRequested()) {
        return context.Stopped();
    }
    if (FAILED(prepared)) {
        return context.Fail(PrepareWords(job, client.LastFailure(), prepared),
                            context.log().TakeLines());
    }
    // In place the first input's audio is on the disk already and is not counted as progress.
    const uint64_t total = job.AudioBytes();
    const uint64_t before = job.inPlace ? job.probes[0].dataSize : 0;
    ProgressBar bar(options.progress, options.redraw, "combine", total - before);
    uint64_t done = 0;
    const JobOutcome outcome = client.Run(&IClipwerk::DoMultiCombine, [&](const JobTick& tick) {
        uint64_t device = 0;
        uint64_t inode = 0;
        if (sys::FileIdOf(job.output, &device, &inode)) {
            job.made = std::make_pair(device, inode);
        }
        done =
            std::min<uint64_t>(total / 100 * std::min<USHORT>(tick.percent, 100), total - before);
        bar.Update(done);
    });
    // A job shorter than a tick was not seen: the file at its name at its end is the one.
    if (uint64_t device = 0, inode = 0; !job.made && sys::FileIdOf(job.output, &device, &inode)) {
        job.made = std::make_pair(device, inode);
    }
    const WaveProbe result = FramesView(ProbeWave(job.output));
    if (!outcome.Failed()) {
        done = outcome.stopRequested
                   ? result.AudioPresent() - std::min(before, result.AudioPresent())
                   : total - before;
    }
    bar.Finish(done);
    return Report(context, job, outcome, result, client.LastFailure(), context.log().TakeLines());
}

}  // namespace

int RunCombine(const CombineRequest& request, const CommonOptions& options) {
    Context context(options);
    context.document() = JsonDocument("combine");
    if (!context.Open()) {
        return kExitFailed;
    }
    Combine job;
    std::vector<std::string> names = request.inputs;
    if (!request.inputList.empty()) {
        bool stopped = false;
        if (const std::string refusal = ReadInputList(request.inputList, &names, &stopped);
            !refusal.empty()) {
            return stopped ? context.Stopped() : context.Fail(refusal, {});
        }
    }
    for (const std::string& input : names) {
        if (sys::StopRequested()) {
            return context.Stopped();
        }
        job.inputs.push_back(AbsolutePath(input));
        job.probes.push_back(ProbeIdleWave(job.inputs.back()));
    }
    if (request.output == "-") {
        return StreamCombine(context, job.inputs, job.probes, kLargestOutput);
    }
    job.output = AbsolutePath(request.output);
    NameKeys keys;
    if (job.output != job.inputs[0] &&
        SameKey(keys.Of(job.output), keys.Of(job.inputs[0]), false)) {
        job.output = job.inputs[0];
    }
    job.inPlace = job.output == job.inputs[0];
    // Into a new file always through the frame-exact interface; in place only for a first input
    // or others that IClipwerk refuses, which it extends under its own header.
    job.framesDoor =
        !job.inPlace || std::any_of(job.probes.begin(), job.probes.end(), OnlyFramesDoorTakes);
    if (job.framesDoor) {
        for (WaveProbe& probe : job.probes) {
            probe = FramesView(std::move(probe));
        }
        if (job.inPlace && job.probes[0].accepted) {
            TakeFramesTail(&job.probes[0]);
        }
    }
    if (options.json) {
        JsonValue inputs = JsonValue::Array();
        for (size_t i = 0; i < job.inputs.size(); ++i) {
            inputs.Push(SourceJson(job.inputs[i], job.probes[i]));
        }
        context.document()
            .Set("inputs", std::move(inputs))
            .Set("output", job.output)
            .Set("in_place", job.inPlace);
    }
    // An output that is also a later input is refused by the library, and explained so.
    if (!job.OutputAmongLaterInputs(false)) {
        if (const auto refused = ClobberRefusal({job.output}, {keys.Of(job.output)},
                                                keys.Of(job.inputs[0]), options.force)) {
            return context.Fail(*refused, {});
        }
    }
    if (const auto refused =
            job.inPlace ? TailRefusal(job.inputs[0], job.probes[0], "combine", request.dropTags)
                        : std::nullopt) {
        return context.Fail(*refused, {});
    }
    if (const auto dropped = ChunksBehindAudio(job.probes[0]);
        job.inPlace && job.inputs.size() > 1 && !dropped.empty()) {
        context.Say("dropping what follows the audio of " + job.inputs[0] + ": " +
                    ChunkList(dropped));
    }
    // No folder is made for a job whose inputs the library will refuse.
    const bool inputsTaken = std::all_of(job.probes.begin(), job.probes.end(),
                                         [](const WaveProbe& probe) { return probe.accepted; });
    if (!job.inPlace && inputsTaken) {
        const FolderPlan folders = PlanOutputFolders({job.output}, 0);
        if (!folders.refusal.empty()) {
            return context.Fail(folders.refusal, {});
        }
        if (!MakeOutputFolders(context, folders)) {
            return kExitFailed;
        }
    }
    return Execute(context, job);
}

}  // namespace clipwerk::cli
