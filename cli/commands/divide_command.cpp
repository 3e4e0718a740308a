// clipwerk divide: one source into pieces, or in place when the first output is the source.
#include <algorithm>
#include <filesystem>

#include "cli/commands/command_entry.h"
#include "cli/commands/commands.h"
#include "cli/jobs/clobber.h"
#include "cli/jobs/context.h"
#include "cli/jobs/divide_pieces.h"
#include "cli/jobs/divide_report.h"
#include "cli/jobs/job.h"
#include "cli/jobs/name_keys.h"
#include "cli/jobs/output_folders.h"
#include "cli/jobs/progress.h"
#include "cli/jobs/tail_chunks.h"
#include "cli/system/system.h"
#include "cli/system/wide.h"
#include "cli/text/byte_words.h"
#include "cli/text/charsets.h"
#include "cli/text/cut_plan.h"
#include "cli/text/divide_ways.h"
#include "cli/text/lengths.h"

namespace clipwerk::cli {

namespace {

// The one way of asking for pieces that the line gives.
std::pair<std::string, std::string> WayOption(const CommandLine& line) {
    std::pair<std::string, std::string> way;
    for (const OptionEntry& option : Options()) {
        const auto value = option.way ? line.values.find(option.longName) : line.values.end();
        if (value == line.values.end()) {
            continue;
        }
        if (!way.first.empty()) {
            throw UsageError("give one of --" + way.first + " and --" + value->first +
                             ", not both");
        }
        way = *value;
    }
    if (way.first.empty()) {
        throw UsageError(
            "divide needs the pieces: -l LENGTHS, -t TIMES, --every LEN, --parts N, --cue FILE, "
            "-L FILE or -T FILE");
    }
    return way;
}

std::vector<Span> SpansOf(const std::string& option, const std::string& text, bool cdClock) {
    const auto spans = ParseSpanList(text, cdClock);
    if (!spans) {
        throw UsageError("--" + option + " '" + text +
                         "': give milliseconds (3000), seconds (90.5s), frames (123456f) or times "
                         "(1:30, 1:30.250" +
                         (cdClock ? ", with --cd-frames two decimals of CD frames below 75"
                                  : "; in CD frames 4:30.50cd") +
                         "), separated by commas");
    }
    return *spans;
}

DivideWay WayFrom(const std::string& option, const std::string& value, DivideRequest& request) {
    DivideWay way;
    if (option == "lengths" || option == "lengths-from") {
        way.kind = DivideWay::Kind::kLengths;
    } else if (option == "at" || option == "at-from") {
        way.kind = DivideWay::Kind::kAt;
        way.what = "the cut points";
    } else if (option == "every") {
        way.kind = DivideWay::Kind::kEvery;
        way.what = "pieces of " + value;
        way.spans = SpansOf(option, value, request.cdFrames);
        if (way.spans.size() != 1) {
            throw UsageError("--every takes one length");
        }
    } else if (option == "parts") {
        way.kind = DivideWay::Kind::kParts;
        way.what = value + " parts";
        if (value.empty() || value.size() > 6 ||
            value.find_first_not_of("0123456789") != value.npos || std::stoul(value) == 0) {
            throw UsageError("--parts takes a number of pieces from 1 on, not '" + value + "'");
        }
        way.parts = static_cast<uint32_t>(std::stoul(value));
    } else {
        way.kind = DivideWay::Kind::kCuts;
        way.what = "the sheet's tracks";
        request.cueSheet = true;
    }
    if (option == "lengths" || option == "at") {
        way.spans = SpansOf(option, value, request.cdFrames);
    }
    if (option == "lengths-from" || option == "at-from" || option == "cue") {
        request.wayFile = value;
    }
    return way;
}

DivideRequest DivideFrom(const CommandLine& line) {
    NeedWords(line, 1, "a source file");
    DivideRequest request;
    request.source = line.words[0];
    request.outputs.assign(line.words.begin() + 1, line.words.end());
    request.cdFrames =
        std::find(line.given.begin(), line.given.end(), "--cd-frames") != line.given.end();
    if (const auto charset = line.values.find("cue-charset"); charset != line.values.end()) {
        request.cueCharset = CharsetNamed(charset->second);
        if (!request.cueCharset) {
            throw UsageError("--cue-charset '" + charset->second + "': give one of " +
                             kCharsetNames);
        }
    }
    // Never a file named "-": a divide writes files, and standard output holds one file only.
    const auto output = line.values.find("output");
    if (std::find(request.outputs.begin(), request.outputs.end(), "-") != request.outputs.end() ||
        (output != line.values.end() && output->second == "-")) {
        throw UsageError(
            "'-' is no output of a divide: its pieces are files (only combine -o - writes to "
            "standard output); give names, or ./- for a file named -");
    }
    const auto [option, value] = WayOption(line);
    request.way = WayFrom(option, value, request);
    request.dryRun = line.dryRun;
    request.inPlace = line.inPlace;
    request.dropTags = line.dropTags;
    if (const auto pattern = line.values.find("output"); pattern != line.values.end()) {
        request.patternText = pattern->second;
        if (!request.cueSheet) {
            request.pattern = NamePattern::Parse(pattern->second);
            if (!request.pattern) {
                throw UsageError("'" + pattern->second +
                                 "' is no name pattern: it needs one %d (such as part-%02d.wav)");
            }
        }
    }
    return request;
}

int DivideLine(const CommandLine& line) { return RunDivide(DivideFrom(line), line.common); }

const char* const kDivideOptions[] = {
    "lengths", "at",        "every",       "parts",  "cue",      "lengths-from",
    "at-from", "cd-frames", "cue-charset", "output", "in-place", "drop-tags",
    "dry-run", "force",     "no-clobber",  "json",   "floor"};

}  // namespace

const CommandEntry kDivideCommand = {
    .name = "divide",
    .usage = "divide SOURCE HOW OUTPUT...\ndivide SOURCE HOW -o PATTERN",
    .summary =
        "cut SOURCE into pieces; HOW is one of the ways below. With n\n"
        "outputs give n lengths, or n-1 and the last piece takes the\n"
        "rest. -o PATTERN names the pieces instead (part-%02d.wav,\n"
        "numbered from 1; a piece is added for the rest of SOURCE).\n"
        "When the first output is SOURCE itself, SOURCE keeps the first\n"
        "piece. Each cut lands as near its time as the library's\n"
        "cutting allows.",
    .options = kDivideOptions,
    .run = DivideLine,
};

namespace {

struct Divide {
    std::string source;
    std::vector<std::string> outputs;
    std::vector<uint64_t> frames;  // one a piece, for the library
    NameKey sourceKey;
    std::vector<NameKey> keys;  // one per output
    WaveProbe probe;
    CutPlan cuts;
    bool inPlace = false;
    std::vector<bool> stoodBefore;  // one per output: something stood at its name before the job

    size_t Count() const { return outputs.size(); }
    // The output a turn names: in place the pieces go from the last to the second, the source
    // (piece 0) comes last.
    size_t PieceOfTurn(LPARAM turn) const {
        const size_t t = static_cast<size_t>(turn);
        if (!inPlace) {
            return t - 1;
        }
        return t >= Count() ? 0 : Count() - t;
    }
    bool ValidTurn(LPARAM turn) const { return turn >= 1 && size_t(turn) <= Count(); }
    uint64_t CopiedBytes(size_t piece) const {
        return piece < cuts.pieces.size() ? cuts.pieces[piece].frames * probe.FrameBytes() : 0;
    }
};

// Absolute names and the files they lead to; an output that is the source under another name
// takes the source's name. False when a stop was asked for meanwhile: with thousands of
// outputs the names take a while.
bool SettleNames(Divide& job) {
    NameKeys keys;
    job.sourceKey = keys.Of(job.source);
    job.keys.reserve(job.Count());
    for (std::string& output : job.outputs) {
        if (sys::StopRequested()) {
            return false;
        }
        output = AbsolutePath(output);
        job.keys.push_back(keys.Of(output));
    }
    if (job.outputs[0] != job.source && SameKey(job.keys[0], job.sourceKey, false)) {
        job.outputs[0] = job.source;
    }
    job.inPlace = job.outputs[0] == job.source;
    return true;
}

// In place only when asked: by naming the source as the first output, or with --in-place, which
// gives the first piece to the source in place of the first name a pattern or sheet makes. A
// pattern that lands on the source without it would shrink the source unasked.
std::optional<std::string> InPlaceRefusal(const DivideRequest& request, Divide& job) {
    const bool named = !request.outputs.empty();
    if (request.inPlace && !job.inPlace) {
        if (named) {
            throw UsageError("--in-place: the first output name must be the source, " + job.source +
                             ", or give -o PATTERN");
        }
        job.outputs[0] = job.source;
        job.keys[0] = job.sourceKey;
        job.inPlace = true;
    }
    if (job.inPlace && !named && !request.inPlace) {
        return job.source +
               ": the pattern names the source file for the first piece; give --in-place to "
               "divide it in place, or a pattern that names other files";
    }
    return std::nullopt;
}

// Outputs that would destroy the source, or two that would write one file, refused before
// anything runs. Only the first output may be the source. `foldCase` also takes names that
// differ in case only, as the library's own check may.
std::optional<std::string> RefusedNames(const Divide& job, bool foldCase) {
    for (size_t i = 1; i < job.Count(); ++i) {
        if (SameKey(job.keys[i], job.sourceKey, foldCase)) {
            return job.outputs[i] +
                   ": it is the source file; only the first output may be the source (the "
                   "divide then runs in place)";
        }
    }
    if (const auto pair = SharedFile(job.keys, foldCase)) {
        return "two outputs name one file: " + job.outputs[pair->first] + " (output " +
               std::to_string(pair->first + 1) + ") and " + job.outputs[pair->second] +
               " (output " + std::to_string(pair->second + 1) + ")";
    }
    return std::nullopt;
}

// The file a failure names, as the job names it: the source, or a piece by its place.
std::string FileOf(const Divide& job, const ClipwerkFailure& failure, const std::string& other) {
    if (failure.role == CLIPWERK_ROLE_SOURCE) {
        return job.source;
    }
    if (failure.role == CLIPWERK_ROLE_PIECE && failure.index >= 1 &&
        size_t(failure.index) <= job.Count()) {
        return job.outputs[size_t(failure.index) - 1];
    }
    return other;
}

std::string EmptyPieceWords(const Divide& job);

std::string PrepareWords(const Divide& job, const ClipwerkFailure& failure, HRESULT hr) {
    switch (failure.step) {
        case CLIPWERK_FAILED_NAMES: {
            const auto refused = RefusedNames(job, true);
            return refused ? *refused
                           : job.source + ": an output names the source file or another output";
        }
        case CLIPWERK_FAILED_OPEN:
            // The library refuses a FIFO or a device in the system's words for a bad argument.
            return job.source + ": " +
                   OpenWords(sys::IsNotRegular(job.source) ? sys::kNotRegularCode
                                                           : failure.nativeCode);
        case CLIPWERK_FAILED_FORMAT:
            return job.source + ": " +
                   (job.probe.reason.empty() ? "not a 16-bit PCM WAVE file" : job.probe.reason);
        case CLIPWERK_FAILED_READ:
            return job.source + ": " + ReadWords(failure.nativeCode);
        case CLIPWERK_FAILED_EMPTY_PIECE:
            return EmptyPieceWords(job);
        case CLIPWERK_FAILED_CREATE:
            // An output's folder is missing: found when planned, before any piece is written.
            return FileOf(job, failure, job.source) + ": " + CreateWords(failure.nativeCode);
        default:
            break;
    }
    if (const auto space = SpaceWords(failure, FolderOf(job.outputs[0]))) {
        return *space;
    }
    if (!job.probe.opened) {
        return job.source + ": " + OpenWords(job.probe.openError);
    }
    if (!job.probe.accepted) {
        return job.source + ": " + job.probe.reason;
    }
    if (hr == E_OUTOFMEMORY) {
        return job.source + ": out of memory";
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return job.source + ": the library refused the divide (" + code + ")";
}

// The plan keeps every piece within the source and holding audio; should the library still
// find an empty one, the plan's own words say which.
std::string EmptyPieceWords(const Divide& job) {
    const std::string words = PlanRefusal(job.cuts, job.outputs, GeometryOf(job.probe));
    return words.empty() ? job.source + ": a piece would be empty" : words;
}

std::string RunWords(const Divide& job, const JobEvent& event, const ClipwerkFailure& failure) {
    const bool named = job.ValidTurn(event.lParam);
    const std::string turnFile = named ? job.outputs[job.PieceOfTurn(event.lParam)] : job.source;
    const std::string file = FileOf(job, failure, turnFile);
    if (failure.step == CLIPWERK_FAILED_CHANGED) {
        return job.source +
               ": another program changed it after the divide was planned; nothing was cut";
    }
    if (failure.step == CLIPWERK_FAILED_FLUSH) {
        return file + ": could not put it on storage: " + sys::ErrorText(failure.nativeCode);
    }
    switch (event.code) {
        case NOTIFY_BAD_SEGMENT:
            return EmptyPieceWords(job);
        case NOTIFY_COPY_ERROR:
            return CopyWords(failure, job.source,
                             failure.role == CLIPWERK_ROLE_PIECE ? file : turnFile);
        case NOTIFY_FILE_ERROR:
            if (failure.step == CLIPWERK_FAILED_CREATE) {
                return file + ": " + CreateWords(failure.nativeCode);
            }
            if (failure.step == CLIPWERK_FAILED_TRUNCATE) {
                return job.source + ": cannot cut it: " + sys::ErrorText(failure.nativeCode);
            }
            if (failure.step == CLIPWERK_FAILED_READ) {
                return job.source + ": " + ReadWords(failure.nativeCode);
            }
            return (failure.step == CLIPWERK_FAILED_SEEK ? file : job.source) +
                   ": cannot move within the file";
        case NOTIFY_WRITE_ERROR:
            if (failure.step == CLIPWERK_FAILED_WRITE) {
                return file + ": " + WriteWords(failure.nativeCode);
            }
            return turnFile + ": cannot write it";
        default:
            return turnFile + ": the divide failed";
    }
}

std::string PieceLine(const std::string& name, uint64_t plannedBytes) {
    const WaveProbe piece = FramesView(ProbeWave(name));
    if (!piece.opened) {
        return "  " + name + "  not made";
    }
    if (piece.fileSize == 0) {
        return "  " + name + "  created empty, holds no audio";
    }
    std::string line = "  " + name + "  " + FormatDuration(piece.Seconds());
    if (piece.dataSize < plannedBytes) {
        line += " (cut short)";
    }
    return line;
}

uint64_t TotalCopied(const Divide& job) {
    uint64_t total = 0;
    for (size_t i = job.inPlace ? 1 : 0; i < job.Count(); ++i) {
        total += job.CopiedBytes(i);
    }
    return total;
}

// Bytes copied so far: the finished pieces and the growth of the one being written.
uint64_t CopiedSoFar(const Divide& job, size_t filesDone) {
    uint64_t done = 0;
    for (size_t t = 1; t <= filesDone && t <= job.Count(); ++t) {
        const size_t piece = job.PieceOfTurn(LPARAM(t));
        done += job.inPlace && piece == 0 ? 0 : job.CopiedBytes(piece);
    }
    const size_t next = filesDone + 1;
    if (next <= job.Count() && !(job.inPlace && next == job.Count())) {
        std::error_code error;
        const auto size = std::filesystem::file_size(
            sys::PathOf(job.outputs[job.PieceOfTurn(LPARAM(next))]), error);
        done += !error && size > 44 ? size - 44 : 0;
    }
    return done;
}

// A piece that the job created and whose audio the stop (or failure) came before: the library
// makes each piece before it looks for a stop, so the last one may be empty (0 bytes) or a
// header that counts nothing. Such a piece is removed: its line, or nothing when it holds audio.
struct Removal {
    std::string line;
    bool failed = false;
};
std::optional<Removal> RemoveEmptyPiece(const std::string& name, const std::string& cause) {
    const WaveProbe piece = FramesView(ProbeWave(name));
    const bool empty =
        piece.opened && (piece.fileSize == 0 || (piece.layoutIntact && piece.dataSize == 0 &&
                                                 piece.BytesBehindData() == 0));
    if (!empty) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::remove(sys::PathOf(name), error) || error) {
        return Removal{"  " + name + "  holds no audio (" + cause + " before any was written); " +
                           "it could not be removed: " + (error ? error.message() : "it is gone"),
                       true};
    }
    return Removal{"  " + name + "  removed: " + cause + " before any of its audio was written"};
}

int ReportStop(const Context& context, const Divide& job, const JobOutcome& outcome) {
    context.Note("clipwerk: stopped; what was written:");
    std::vector<bool> touched(job.Count(), false);
    for (const LPARAM turn : outcome.turns) {
        if (job.ValidTurn(turn)) {
            touched[job.PieceOfTurn(turn)] = true;
        }
    }
    if (outcome.event && outcome.event->code == NOTIFY_STOPPED &&
        job.ValidTurn(outcome.event->lParam)) {
        touched[job.PieceOfTurn(outcome.event->lParam)] = true;
    }
    for (size_t i = 0; i < job.Count(); ++i) {
        if (job.inPlace && i == 0) {
            const bool cut =
                touched[0] && !(outcome.event && outcome.event->code == NOTIFY_STOPPED);
            context.Note("  " + job.source +
                         (cut ? "  keeps the first piece" : "  unchanged, not cut"));
        } else if (touched[i]) {
            const auto removed = RemoveEmptyPiece(job.outputs[i], "the stop came");
            context.Note(removed ? removed->line : PieceLine(job.outputs[i], job.CopiedBytes(i)));
        }
    }
    return kExitStopped;
}

std::string FilesNote(size_t done, const Divide& job) {
    return std::to_string(done) + "/" + std::to_string(job.Count()) + " files";
}

// The job's end in words: the error line, what a stop left behind, or the pieces made.
// A piece's frames, where its duration is no whole number of milliseconds and so differs from
// any time asked in them.
std::string ExactFrames(const Divide& job, size_t piece) {
    const uint64_t frames = job.cuts.pieces[piece].frames;
    if (job.probe.sampleRate == 0 || frames * 1000 % job.probe.sampleRate == 0) {
        return "";
    }
    return " (" + Counted(frames, "frame", "frames") + ")";
}

// The line of a piece the job finished as planned: its planned frames, read from nothing.
std::string FinishedLine(const Divide& job, size_t piece) {
    const uint32_t rate = job.probe.sampleRate;
    const uint64_t frames = job.cuts.pieces[piece].frames;
    return "  " + job.outputs[piece] + "  " + FormatDuration(rate == 0 ? 0 : double(frames) / rate);
}

// What each output holds once a job has ended that made every piece as planned: only the
// size of each file is looked at, since its header's length is the library's.
JsonValue FinishedJson(const Divide& job) {
    JsonValue results = JsonValue::Array();
    for (size_t i = 0; i < job.Count(); ++i) {
        std::error_code error;
        const auto size = std::filesystem::file_size(sys::PathOf(job.outputs[i]), error);
        results.Push(FinishedJson(job.outputs[i], job.probe, job.cuts.pieces[i].frames,
                                  error ? 0 : uint64_t(size)));
    }
    return results;
}

// What each output holds once the job has ended, for the --json document.
JsonValue ResultsJson(const Divide& job) {
    JsonValue results = JsonValue::Array();
    for (size_t i = 0; i < job.Count(); ++i) {
        const WaveProbe piece = FramesView(ProbeWave(job.outputs[i]));
        results.Push(WrittenJson(job.outputs[i], piece,
                                 piece.accepted && piece.Frames() == job.cuts.pieces[i].frames));
    }
    return results;
}

// Whether every piece holds all the audio planned for it.
bool AllWritten(const Divide& job) {
    for (size_t i = 0; i < job.Count(); ++i) {
        const WaveProbe piece = FramesView(ProbeWave(job.outputs[i]));
        if (!piece.accepted || piece.Frames() != job.cuts.pieces[i].frames) {
            return false;
        }
    }
    return true;
}

// Whether something stood at each output's name, links not followed, when its key was made.
std::vector<bool> NamesTaken(const std::vector<NameKey>& keys) {
    std::vector<bool> taken;
    for (const NameKey& key : keys) {
        taken.push_back(key.entry != std::filesystem::file_type::not_found &&
                        key.entry != std::filesystem::file_type::none);
    }
    return taken;
}

// A failed divide removes the pieces that this job made and left without audio (a header
// counting nothing, or no bytes at all), as a stop does; pieces that hold audio are kept. A name
// where something stood before the job, or whose making failed, is never touched.
void RemoveEmptyPieces(const Context& context, const Divide& job, const JobOutcome& outcome,
                       const ClipwerkFailure& failure) {
    std::vector<bool> made(job.Count(), false);
    for (const LPARAM turn : outcome.turns) {
        if (job.ValidTurn(turn)) {
            made[job.PieceOfTurn(turn)] = true;
        }
    }
    if (outcome.event && job.ValidTurn(outcome.event->lParam)) {
        made[job.PieceOfTurn(outcome.event->lParam)] = true;
    }
    if (failure.role == CLIPWERK_ROLE_PIECE && failure.index >= 1 &&
        size_t(failure.index) <= job.Count()) {
        made[size_t(failure.index) - 1] = failure.step != CLIPWERK_FAILED_CREATE;
    }
    for (size_t i = job.inPlace ? 1 : 0; i < job.Count(); ++i) {
        if (made[i] && i < job.stoodBefore.size() && !job.stoodBefore[i]) {
            if (const auto removed = RemoveEmptyPiece(job.outputs[i], "the job failed")) {
                if (removed->failed) {
                    context.Note(removed->line);
                }
            }
        }
    }
}

int Report(const Context& context, const Divide& job, const JobOutcome& outcome,
           const ClipwerkFailure& failure, const LogLines& lines) {
    // After the words: a stop's report removes what it left empty.
    const auto results = [&] {
        if (context.options().json) {
            context.document().Set("results", ResultsJson(job));
        }
    };
    if (outcome.Failed()) {
        const int status = context.Fail(outcome.event ? RunWords(job, *outcome.event, failure)
                                                      : job.source + ": the divide failed",
                                        lines);
        RemoveEmptyPieces(context, job, outcome, failure);
        results();
        return status;
    }
    // A stop that came while the job wrote its last bytes left nothing undone and is no stop.
    // Only a stop request makes the pieces read again: the last piece, stopped short, is still
    // reported done by the library.
    if ((outcome.stopRequested && !AllWritten(job)) ||
        (outcome.event && outcome.event->code == NOTIFY_STOPPED)) {
        const int status = ReportStop(context, job, outcome);
        results();
        return context.Finish("stopped", status);
    }
    // Without a stop request, a job that ended without a failure made every piece as planned.
    const bool known = !outcome.stopRequested && outcome.turns.size() == job.Count();
    if (context.options().json) {
        context.document().Set("results", known ? FinishedJson(job) : ResultsJson(job));
    }
    context.Say(job.source + (job.inPlace ? ": divided in place into " : ": divided into ") +
                std::to_string(job.Count()) + (job.Count() == 1 ? " piece" : " pieces"));
    for (size_t i = 0; i < job.Count(); ++i) {
        context.Say((known ? FinishedLine(job, i) : PieceLine(job.outputs[i], 0)) +
                    ExactFrames(job, i));
    }
    return context.Finish("done", kExitDone);
}

// `refusedSource`: the source was refused by the command's own reading; the library only
// prepares, to give its own cause (and its lines for --verbose), and no job runs.
int Execute(Context& context, Divide& job, bool refusedSource) {
    WideNames names;
    const auto source = Utf8ToUtf16(job.source);
    if (!source || !names.Assign(job.outputs)) {
        return context.Fail("a file name is not valid UTF-8", {});
    }
    WideName sourceName(*source);
    const CommonOptions& options = context.options();
    JobClient client(options.floorMb, options.progress && options.redraw);
    if (!client.Ready()) {
        return context.Fail("cannot create the library's object", {});
    }
    const HRESULT prepared = client.PrepareDivide(sourceName.get(), names.data(), job.frames);
    // The preparation is one call, long with many outputs; a stop asked for meanwhile is
    // honoured before the job starts.
    if (sys::StopRequested()) {
        return context.Stopped();
    }
    if (FAILED(prepared)) {
        return context.Fail(PrepareWords(job, client.LastFailure(), prepared),
                            context.log().TakeLines());
    }
    if (refusedSource) {
        return context.Fail(
            job.source + ": " +
                (job.probe.opened ? job.probe.reason : OpenWords(job.probe.openError)),
            context.log().TakeLines());
    }
    job.stoodBefore = NamesTaken(job.keys);
    ProgressBar bar(options.progress, options.redraw, "divide", TotalCopied(job));
    // Without a bar nothing is counted: the count walks the finished pieces and looks at the
    // one being written.
    const JobOutcome outcome = client.Run(&IClipwerk::DoMultiDivide, [&](const JobTick& tick) {
        if (options.progress) {
            bar.Update(CopiedSoFar(job, tick.filesDone), FilesNote(tick.filesDone, job));
        }
    });
    if (options.progress) {
        bar.Finish(CopiedSoFar(job, outcome.turns.size()), FilesNote(outcome.turns.size(), job));
    }
    return Report(context, job, outcome, client.LastFailure(), context.log().TakeLines());
}

// A source that cannot be planned, because it cannot be read or is no file the library takes:
// the library's own preparation says why.
int RefuseSource(Context& context, const DivideRequest& request, Divide& job) {
    job.outputs = request.outputs;
    if (request.pattern && job.outputs.empty()) {
        job.outputs.push_back(request.pattern->Name(1));
    }
    if (request.cueSheet && job.outputs.empty()) {
        // Only for the preparation, which writes nothing: the pieces' names come from the
        // sheet, which is not read for a source that cannot be cut.
        job.outputs.push_back(FolderOf(job.source) + "/track.wav");
    }
    if (job.outputs.empty()) {
        throw UsageError("divide needs output names or -o PATTERN");
    }
    for (std::string& output : job.outputs) {
        output = AbsolutePath(output);
    }
    job.frames.assign(job.outputs.size(), 0);
    return Execute(context, job, true);
}

// The plan: printed for --dry-run (with the folders it would make), and in the --json document.
void DescribePlan(const Context& context, const Divide& job, const FolderPlan* dryRun) {
    const PlanView view{job.source, job.probe, job.outputs, job.cuts, job.inPlace};
    if (context.options().json) {
        context.document()
            .Set("dry_run", dryRun != nullptr)
            .Set("source", SourceJson(job.source, job.probe))
            .Set("in_place", job.inPlace)
            .Set("pieces", PiecesJson(view))
            .Set("largest_cut_distance_frames", static_cast<double>(job.cuts.worstMiss));
    } else if (dryRun) {
        for (const std::string& line : PlanLines(view)) {
            context.Say(line);
        }
        for (const std::string& line : FolderLines(*dryRun)) {
            context.Say(line);
        }
        context.Say("nothing was written (--dry-run)");
    }
}

}  // namespace

int RunDivide(const DivideRequest& request, const CommonOptions& options) {
    Context context(options);
    context.document() = JsonDocument("divide");
    if (!context.Open()) {
        return kExitFailed;
    }
    Divide job;
    job.source = AbsolutePath(request.source);
    job.probe = FramesView(ProbeIdleWave(job.source));
    if (!job.probe.accepted) {
        return RefuseSource(context, request, job);
    }
    DividePieces pieces;
    if (const std::string refusal = PlanPieces(request, job.source, job.probe, &pieces);
        !refusal.empty()) {
        return pieces.stopped ? context.Stopped() : context.Fail(refusal, {});
    }
    for (const std::string& note : pieces.notes) {
        context.Say(note);
    }
    job.cuts = std::move(pieces.cuts);
    job.frames = std::move(pieces.frames);
    job.outputs = std::move(pieces.outputs);
    if (!SettleNames(job)) {
        return context.Stopped();
    }
    if (const auto refused = InPlaceRefusal(request, job)) {
        return context.Fail(*refused, {});
    }
    if (const auto refused = job.inPlace
                                 ? TailRefusal(job.source, job.probe, "divide", request.dropTags)
                                 : std::nullopt) {
        return context.Fail(*refused, {});
    }
    if (const auto refused = RefusedNames(job, false)) {
        return context.Fail(*refused, {});
    }
    if (const auto refused = ClobberRefusal(job.outputs, job.keys, job.sourceKey, options.force)) {
        return context.Fail(*refused, {});
    }
    const FolderPlan folders = PlanOutputFolders(job.outputs, job.inPlace ? 1 : 0);
    if (!folders.refusal.empty()) {
        return context.Fail(folders.refusal, {});
    }
    DescribePlan(context, job, request.dryRun ? &folders : nullptr);
    if (request.dryRun) {
        return context.Finish("planned", kExitDone);
    }
    if (!MakeOutputFolders(context, folders)) {
        return kExitFailed;
    }
    if (const auto dropped = ChunksBehindAudio(job.probe); job.inPlace && !dropped.empty()) {
        context.Say("dropping what follows the audio of " + job.source + ": " + ChunkList(dropped));
    }
    return Execute(context, job, false);
}

}  // namespace clipwerk::cli
