// Power cuts during the in-place jobs. The file-system operations of an in-place divide and an
// in-place combine are recorded at the platform layer, through the copy path that runs without
// a recorder (spliced), on every path a job takes: finished, stopped at a chunk, and failed at
// one of several operations, the rollback of a combine included. Every state that a power cut
// could leave under a weak model of storage (tests/support/crash_states.h) is built, and each
// must be, as it is, one that the README's "After a crash" names for that job: the divide's
// source reads as the whole original, or as exactly its first piece with every other piece
// complete; the combine's first input has its sizes as they were, its RIFF size patched, or
// both, and reads as that says. No state is accepted because a repair would mend it.
//
// A file "reads as" audio when a strict reader of our own and Python's wave module both read
// exactly that audio from it. The strict reader allows bytes behind the RIFF chunk (a cut that
// did not land leaves them, and readers ignore them) but no chunk, data chunk included, that
// reaches past the RIFF chunk or the file; like Python's, it stops at the data chunk, so the
// bytes between the audio and the RIFF chunk's end are not read. Each distinct image of each
// file is written once to a scratch folder and read there (one Python process for all); every
// image that reads as audio is given to `clipwerk repair --yes` there, which may only cut off
// what lies behind its RIFF chunk. The states are then judged from those readings.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "component/clipwerk.h"
#include "component/file_byte_source.h"
#include "component/frames_combine.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/fs_trace.h"
#include "platform/transfer_buffer.h"
#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/crash_states.h"
#include "tests/support/test_env.h"
#include "wave/wave_layout.h"

namespace clipwerk::test {
namespace {

namespace faults = platform::faults;
namespace fs_trace = platform::fs_trace;
using crash::CrashStates;
using crash::Event;
using crash::Image;

const PcmFormat kFormat = PcmFormat::Mono(8000);
constexpr size_t kFrameBytes = 2;
constexpr size_t kMaxExamples = 8;

bool IdAt(const Bytes& file, uint64_t at, const char* id) {
    return at + 4 <= file.size() && std::equal(id, id + 4, file.begin() + static_cast<long>(at));
}

// The audio of a 16-bit PCM file in the test's format, or nothing when the file is not one.
std::optional<Bytes> StrictAudio(const Bytes& file) {
    if (file.size() < 12 || !IdAt(file, 0, "RIFF") || !IdAt(file, 8, "WAVE")) {
        return std::nullopt;
    }
    const uint64_t riffEnd = uint64_t{GetU32(file, 4)} + 8;
    if (riffEnd > file.size()) {
        return std::nullopt;
    }
    bool formatSeen = false;
    for (uint64_t at = 12; at + 8 <= riffEnd;) {
        const uint64_t body = at + 8;
        const uint32_t size = GetU32(file, at + 4);
        if (body + size > riffEnd) {
            return std::nullopt;
        }
        if (IdAt(file, at, "fmt ")) {
            if (size < 16 || GetU16(file, body) != 1 ||
                GetU16(file, body + 2) != kFormat.channels ||
                GetU32(file, body + 4) != kFormat.sampleRate ||
                GetU32(file, body + 8) != kFormat.avgBytesPerSec ||
                GetU16(file, body + 12) != kFormat.blockAlign || GetU16(file, body + 14) != 16) {
                return std::nullopt;
            }
            formatSeen = true;
        } else if (IdAt(file, at, "data")) {
            if (!formatSeen || size % kFrameBytes != 0) {
                return std::nullopt;
            }
            return Bytes(file.begin() + static_cast<long>(body),
                         file.begin() + static_cast<long>(body + size));
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// Runs python3 on the batch reader and returns all it printed; arguments never pass a shell.
std::string RunPython(const std::string& pairs) {
    const std::string script = std::string(CLIPWERK_SOURCE_DIR) + "/tests/tools/wavread_many.py";
    return RunChild({"python3", script, pairs}).output;
}

// The audio that Python's wave module reads from each file, all in one process: nothing for a
// file it rejects, reads short (a data size past the end) or reads in another format.
std::vector<std::optional<Bytes>> PythonAudio(const std::vector<std::string>& paths,
                                              const TempDir& scratch) {
    const std::string pairs = scratch.File("pairs.txt");
    std::string list;
    for (size_t i = 0; i < paths.size(); ++i) {
        list += paths[i] + "\t" + scratch.File("frames" + std::to_string(i) + ".raw") + "\n";
    }
    WriteFile(pairs, Bytes(list.begin(), list.end()));
    std::istringstream lines(RunPython(pairs));
    std::vector<std::optional<Bytes>> audio;
    std::string line;
    while (audio.size() < paths.size() && std::getline(lines, line)) {
        std::istringstream fields(line);
        int channels = 0, width = 0, rate = 0;
        uint64_t frames = 0, bytes = 0;
        const std::string raw = scratch.File("frames" + std::to_string(audio.size()) + ".raw");
        if ((fields >> channels >> width >> rate >> frames >> bytes) &&
            channels == kFormat.channels && width == 2 &&
            rate == static_cast<int>(kFormat.sampleRate) && bytes == frames * kFrameBytes) {
            audio.emplace_back(ReadFile(raw));
        } else {
            audio.emplace_back(std::nullopt);
        }
    }
    EXPECT_EQ(paths.size(), audio.size()) << "python3 answered for fewer files";
    audio.resize(paths.size());
    return audio;
}

// The audio that both readers agree a file holds; nothing for a missing file.
struct Reading {
    std::optional<Bytes> audio;
};

std::string Summary(const Image& image) {
    if (!image.exists) {
        return "missing";
    }
    const Bytes& f = image.bytes;
    std::string text = std::to_string(f.size()) + " bytes";
    if (f.size() >= 8) {
        text += ", RIFF size " + std::to_string(GetU32(f, 4));
    }
    for (uint64_t at = 12; at + 8 <= f.size() && at < 256; ++at) {
        if (IdAt(f, at, "data")) {
            text += ", data size " + std::to_string(GetU32(f, at + 4)) + " at " +
                    std::to_string(at + 8);
            break;
        }
    }
    return text;
}

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}

// The model itself on hand-made operations: what may and may not be left after the last one.
Event Op(fs_trace::Op op, const std::string& path, uint64_t offset = 0, Bytes bytes = {},
         bool existed = false) {
    return Event{op, path, offset, std::move(bytes), "", existed};
}

// The distinct images of `path` in the states after the last operation.
std::set<std::pair<bool, Bytes>> ImagesAtEnd(const std::map<std::string, Image>& initial,
                                             const std::vector<Event>& events,
                                             const std::string& path,
                                             const crash::Bounds& bounds = {}) {
    const CrashStates states = crash::EnumerateCrashStates(initial, events, bounds);
    const size_t f = static_cast<size_t>(std::find(states.paths.begin(), states.paths.end(), path) -
                                         states.paths.begin());
    std::set<std::pair<bool, Bytes>> images;
    for (const size_t index : states.at.back()) {
        if (f < states.paths.size()) {
            const Image& image = states.images[f][states.states[index].image[f]];
            images.insert({image.exists, image.bytes});
        }
    }
    return images;
}

TEST(CrashModel, AFlushMakesEverythingBeforeItDurable) {
    const std::map<std::string, Image> initial = {{"/d/a", {true, Bytes(8, 1)}}};
    const std::vector<Event> write = {Op(fs_trace::Op::kWrite, "/d/a", 2, Bytes(2, 9)),
                                      Op(fs_trace::Op::kCut, "/d/a", 6)};
    const Bytes both = {1, 1, 9, 9, 1, 1};
    std::vector<Event> flushed = write;
    flushed.push_back(Op(fs_trace::Op::kFlush, "/d/a"));
    EXPECT_EQ((std::set<std::pair<bool, Bytes>>{{true, both}}),
              ImagesAtEnd(initial, flushed, "/d/a"));
    // Unflushed, the write and the cut land in any subset.
    EXPECT_EQ((std::set<std::pair<bool, Bytes>>{{true, Bytes(8, 1)},
                                                {true, {1, 1, 9, 9, 1, 1, 1, 1}},
                                                {true, Bytes(6, 1)},
                                                {true, both}}),
              ImagesAtEnd(initial, write, "/d/a"));
}

TEST(CrashModel, ANewFileLastsOnlyOnceItsFolderIsFlushed) {
    std::vector<Event> events = {Op(fs_trace::Op::kCreate, "/d/new"),
                                 Op(fs_trace::Op::kWrite, "/d/new", 0, Bytes(4, 7)),
                                 Op(fs_trace::Op::kFlush, "/d/new")};
    EXPECT_EQ((std::set<std::pair<bool, Bytes>>{{false, {}}, {true, Bytes(4, 7)}}),
              ImagesAtEnd({}, events, "/d/new"));
    // Another folder's flush does not help.
    events.push_back(Op(fs_trace::Op::kFolderFlush, "/e"));
    EXPECT_EQ(2u, ImagesAtEnd({}, events, "/d/new").size());
    events.push_back(Op(fs_trace::Op::kFolderFlush, "/d"));
    EXPECT_EQ((std::set<std::pair<bool, Bytes>>{{true, Bytes(4, 7)}}),
              ImagesAtEnd({}, events, "/d/new"));
}

// A write from 500 to 1600 covers four sectors of the file: torn, it ends at 512, 1024 or 1536;
// or only the file's new length lands.
TEST(CrashModel, AnUnflushedWriteIsLostWholeOrTornAtSectors) {
    const std::map<std::string, Image> initial = {{"/d/a", {true, {}}}};
    const Bytes audio = PatternAudio(1100, 3);
    const std::vector<Event> events = {Op(fs_trace::Op::kWrite, "/d/a", 500, audio)};
    std::set<std::pair<bool, Bytes>> expected = {{true, {}}, {true, Bytes(1600, 0)}};
    for (const size_t end : {512u, 1024u, 1536u, 1600u}) {
        Bytes file(500, 0);
        file.insert(file.end(), audio.begin(), audio.begin() + static_cast<long>(end - 500));
        expected.insert({true, file});
    }
    EXPECT_EQ(expected, ImagesAtEnd(initial, events, "/d/a"));
}

// Past the bound, a file's pending operations land as every prefix and as all but one.
TEST(CrashModel, ManyPendingOperationsLandAsPrefixesOrAllButOne) {
    const std::map<std::string, Image> initial = {{"/d/a", {true, Bytes(3, 0)}}};
    std::vector<Event> events;
    for (uint64_t i = 0; i < 3; ++i) {
        events.push_back(Op(fs_trace::Op::kWrite, "/d/a", i, Bytes(1, 1)));
    }
    crash::Bounds bounds;
    bounds.everySubsetUpTo = 2;
    EXPECT_EQ((std::set<std::pair<bool, Bytes>>{{true, {0, 0, 0}},
                                                {true, {1, 0, 0}},
                                                {true, {1, 1, 0}},
                                                {true, {1, 1, 1}},
                                                {true, {0, 1, 1}},
                                                {true, {1, 0, 1}}}),
              ImagesAtEnd(initial, events, "/d/a", bounds));
    bounds.everySubsetUpTo = 3;
    EXPECT_EQ(8u, ImagesAtEnd(initial, events, "/d/a", bounds).size());
}

// Where the RIFF chunk of a file ends, or nothing when the file has no RIFF header.
std::optional<uint64_t> RiffEnd(const Bytes& file) {
    if (file.size() < 12 || !IdAt(file, 0, "RIFF")) {
        return std::nullopt;
    }
    return uint64_t{GetU32(file, 4)} + 8;
}

// One file of a state: its image and the audio both readers agree it holds.
struct FileView {
    const Image* image = nullptr;
    const std::optional<Bytes>* audio = nullptr;
};
using Views = std::map<std::string, FileView>;

// What a job may leave: `judge` gives, for the files of one state, why they are not what the
// README says a crash leaves at any instant of the job, or "" when they are.
struct Roles {
    std::set<std::string> files;
    std::function<std::string(const Views&)> judge;
};

struct Tally {
    size_t states = 0;
    size_t right = 0;
    size_t violations = 0;
    size_t images = 0;
    size_t repairsChecked = 0;
    size_t cuts = 0;  // of them, files with bytes behind their RIFF chunk
    size_t repairsWrong = 0;
    std::vector<std::string> examples;
};

// Reads every image of every file and judges each state as it is, with no repair: a state is
// right only where the README says it is. Every image that reads as audio is also given to
// `clipwerk repair FILE --yes`, which must cut exactly the bytes behind its RIFF chunk, if any,
// and change nothing else.
class StateChecker {
public:
    StateChecker(const CrashStates& states, const std::vector<Event>& events, Roles roles)
        : states_(states), events_(events), roles_(std::move(roles)) {}

    Tally Run() {
        direct_ = ReadAll(states_.images, "image");
        for (size_t f = 0; f < states_.paths.size(); ++f) {
            tally_.images += states_.images[f].size();
            if (Roled(f)) {
                CheckRepairs(f);
            }
        }
        for (const CrashStates::State& state : states_.states) {
            Check(state);
        }
        return tally_;
    }

private:
    bool Roled(size_t f) const { return roles_.files.count(states_.paths[f]) > 0; }

    Views ViewsOf(const CrashStates::State& state) const {
        Views views;
        for (size_t f = 0; f < state.image.size(); ++f) {
            if (Roled(f)) {
                const uint32_t i = state.image[f];
                views[states_.paths[f]] = {&states_.images[f][i], &direct_[f][i].audio};
            }
        }
        return views;
    }

    // Every image that exists, read by both readers; one Python process for all of them.
    std::vector<std::vector<Reading>> ReadAll(const std::vector<std::vector<Image>>& images,
                                              const std::string& stem) {
        std::vector<std::string> paths;
        for (size_t f = 0; f < images.size(); ++f) {
            for (size_t i = 0; i < images[f].size(); ++i) {
                if (images[f][i].exists) {
                    paths.push_back(Materialise(stem, f, i, images[f][i]));
                }
            }
        }
        const std::vector<std::optional<Bytes>> python = PythonAudio(paths, scratch_);
        std::vector<std::vector<Reading>> readings(images.size());
        size_t next = 0;
        for (size_t f = 0; f < images.size(); ++f) {
            for (const Image& image : images[f]) {
                Reading reading;
                if (image.exists) {
                    const std::optional<Bytes> strict = StrictAudio(image.bytes);
                    if (strict && python[next] && *strict == *python[next]) {
                        reading.audio = strict;
                    }
                    ++next;
                }
                readings[f].push_back(std::move(reading));
            }
        }
        return readings;
    }

    std::string Materialise(const std::string& stem, size_t f, size_t i, const Image& image) {
        const std::string path =
            scratch_.File(stem + "-" + std::to_string(f) + "-" + std::to_string(i) + ".wav");
        WriteFile(path, image.bytes);
        return path;
    }

    // A file that reads as some audio: the README says `repair --yes` leaves it alone, or cuts
    // off what lies behind its RIFF chunk, and nothing else.
    void CheckRepairs(size_t f) {
        CommandOptions options;
        options.workDir = scratch_.path();
        for (size_t i = 0; i < states_.images[f].size(); ++i) {
            const Image& image = states_.images[f][i];
            const std::optional<Bytes> audio = StrictAudio(image.bytes);
            if (!image.exists || !audio || audio->empty()) {
                continue;
            }
            const uint64_t end = std::min<uint64_t>(*RiffEnd(image.bytes), image.bytes.size());
            const std::string path = Materialise("repair", f, i, image);
            const CommandResult result = RunCommand({"repair", path, "--yes", "-q"}, options);
            ++tally_.repairsChecked;
            tally_.cuts += end < image.bytes.size() ? 1 : 0;
            if (result.status != 0 || ReadFile(path) != Slice(image.bytes, 0, end)) {
                ++tally_.repairsWrong;
                tally_.examples.push_back(states_.paths[f] + ": " + Summary(image) +
                                          ": repair did more than cut it at byte " +
                                          std::to_string(end) + ": " + result.out + result.err);
            }
        }
    }

    void Check(const CrashStates::State& state) {
        ++tally_.states;
        const std::string why = roles_.judge(ViewsOf(state));
        if (why.empty()) {
            ++tally_.right;
            return;
        }
        ++tally_.violations;
        if (tally_.examples.size() < kMaxExamples) {
            tally_.examples.push_back(Explain(state, why));
        }
    }

    std::string Explain(const CrashStates::State& state, const std::string& why) const {
        std::string text = "crash after " + std::to_string(state.crashPoint) + " operations";
        if (state.crashPoint > 0) {
            text += " (the last: #" + std::to_string(state.crashPoint - 1) + " " +
                    crash::Describe(events_[state.crashPoint - 1]) + ")";
        }
        text += ": " + why;
        for (size_t f = 0; f < state.image.size(); ++f) {
            if (Roled(f)) {
                const std::string& path = states_.paths[f];
                text += "\n    " + path.substr(path.rfind('/') + 1) + ": " +
                        Summary(states_.images[f][state.image[f]]) + " [" + state.how[f] + "]";
            }
        }
        return text;
    }

    const CrashStates& states_;
    const std::vector<Event>& events_;
    Roles roles_;
    TempDir scratch_;
    std::vector<std::vector<Reading>> direct_;
    Tally tally_;
};

// What goes wrong while a job runs: nothing, a stop request at a batch, or a failing operation.
enum class Trouble { kNone, kStop, kFail, kShortWrite };

// The index of the event that a troubled run aims at, found in the untroubled run's events.
using Aim = std::function<size_t(const std::vector<Event>&)>;

constexpr size_t kNone = SIZE_MAX;

bool IsBatch(const Event& event, const std::string& path) {
    return event.op == fs_trace::Op::kWrite && event.path == path && event.bytes.size() >= 512;
}

// The n-th batch of audio written to `path`, counted from 1.
Aim NthBatch(const std::string& path, size_t n) {
    return [path, n](const std::vector<Event>& events) {
        size_t seen = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            if (IsBatch(events[i], path) && ++seen == n) {
                return i;
            }
        }
        return kNone;
    };
}

// The n-th operation `op` on `path` (a folder, for a folder flush), counted from 1; with
// `after`, the first one behind the event that `after` aims at.
Aim NthOp(fs_trace::Op op, const std::string& path, size_t n, const Aim& after = nullptr) {
    return [=](const std::vector<Event>& events) {
        const size_t from = after ? after(events) : 0;
        size_t seen = 0;
        for (size_t i = from == kNone ? events.size() : from; i < events.size(); ++i) {
            if (events[i].op == op && events[i].path == path && ++seen == n) {
                return i;
            }
        }
        return kNone;
    };
}

// The first write at `offset` of `path`: a size field of its header.
Aim FieldWriteAt(const std::string& path, uint64_t offset) {
    return [path, offset](const std::vector<Event>& events) {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].op == fs_trace::Op::kWrite && events[i].path == path &&
                events[i].offset == offset && events[i].bytes.size() == 4) {
                return i;
            }
        }
        return kNone;
    };
}

struct Recording {
    std::vector<Event> events;
    std::vector<uint64_t> numbers;  // each event's operation as the fault seam counts them
    HRESULT ended = E_FAIL;
};

// The operations that a job makes at the platform layer, recorded while it runs. `trouble`
// with `stopAt` (the batch written to `stopPath` while the stop request comes) or `failAt`
// (the fault seam's number of the operation that fails).
Recording RecordJob(IClipwerk* object, const std::function<HRESULT()>& prepare,
                    const std::function<HRESULT()>& start, Trouble trouble,
                    const std::string& stopPath = "", size_t stopAt = 0, uint64_t failAt = 0) {
    std::mutex mutex;
    Recording recording;
    size_t batches = 0;
    fs_trace::Start([&](const Event& event) {
        std::lock_guard<std::mutex> guard(mutex);
        recording.events.push_back(event);
        recording.numbers.push_back(faults::Count());
        if (trouble == Trouble::kStop && IsBatch(event, stopPath) && ++batches == stopAt) {
            object->StopProcess();
        }
    });
    HRESULT started = prepare();
    if (SUCCEEDED(started)) {
        const bool fails = trouble == Trouble::kFail || trouble == Trouble::kShortWrite;
        faults::Arm(
            fails ? failAt : 0,
            trouble == Trouble::kShortWrite ? faults::Kind::kShortWrite : faults::Kind::kFail,
            platform::ErrorKind::kIo);
        started = start();
    }
    recording.ended = SUCCEEDED(started) ? WaitForJob(object) : started;
    faults::Disarm();
    fs_trace::Stop();
    std::lock_guard<std::mutex> guard(mutex);
    return recording;
}

// One run of a job under test: what goes wrong, and where.
struct Case {
    const char* name;
    Trouble trouble;
    size_t stopAt = 0;  // kStop: the batch, counted from 1, to the file the case names
    // kFail, kShortWrite: given the job's files, the operation that fails.
    std::function<Aim(const std::vector<std::string>&)> aim;
    size_t listBytes = 26;  // combine: the LIST chunk behind the first input's audio
    size_t stopFile = 0;    // kStop: the file, as an index into the job's files
    // The job ends with the source (or target) holding its own audio as it did before.
    bool untouched = false;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class PowerCut : public ::testing::Test {
protected:
    PowerCut() : log_(dir_) {
        window_.Attach(object_.get());
        object_->SetAutoStopDiskRemainSize(0);
    }

    // Runs the job as `job` says: once untroubled to find the operation a fault aims at, then
    // with its trouble, the files put back as `initial` before each run.
    Recording Run(const Case& job, const std::map<std::string, Image>& initial,
                  const std::vector<std::string>& files, const std::string& stopPath,
                  const std::function<HRESULT()>& prepare, const std::function<HRESULT()>& start) {
        const auto reset = [&] {
            for (const auto& [path, image] : initial) {
                if (image.exists) {
                    WriteFile(path, image.bytes);
                } else {
                    std::remove(path.c_str());
                }
            }
        };
        reset();
        uint64_t failAt = 0;
        if (job.trouble == Trouble::kFail || job.trouble == Trouble::kShortWrite) {
            const Recording clean =
                RecordJob(object_.get(), prepare, start, Trouble::kNone, stopPath);
            const size_t aimed = job.aim(files)(clean.events);
            EXPECT_NE(kNone, aimed) << "the operation the case aims at was not made";
            if (aimed == kNone) {
                return clean;
            }
            failAt = clean.numbers[aimed];
            std::printf("%s: fails #%zu %s (operation %llu)\n", job.name, aimed,
                        crash::Describe(clean.events[aimed]).c_str(),
                        static_cast<unsigned long long>(failAt));
            reset();
        }
        Recording recording =
            RecordJob(object_.get(), prepare, start, job.trouble, stopPath, job.stopAt, failAt);
        const bool fails = job.trouble == Trouble::kFail || job.trouble == Trouble::kShortWrite;
        EXPECT_EQ(fails ? E_FAIL : S_FALSE, recording.ended) << "the job did not end as planned";
        return recording;
    }

    // Enumerates the states of a recorded job, checks that the states' end is what the job left
    // on disk, then judges every state.
    Tally CheckStates(const std::string& job, const std::map<std::string, Image>& initial,
                      const std::vector<Event>& events, Roles roles) {
        const CrashStates states = crash::EnumerateCrashStates(initial, events);
        EXPECT_EQ("", states.unsupported);
        for (size_t f = 0; f < states.paths.size(); ++f) {
            if (roles.files.count(states.paths[f]) > 0) {
                EXPECT_EQ(FileExists(states.paths[f]), states.final[f].exists) << states.paths[f];
                if (states.final[f].exists) {
                    EXPECT_EQ(ReadFile(states.paths[f]), states.final[f].bytes) << states.paths[f];
                }
            }
        }
        const Tally tally = StateChecker(states, events, std::move(roles)).Run();
        std::printf(
            "%s: %zu operations, %zu crash points, %zu states built, %zu distinct judged "
            "(%zu file images, %zu repairs checked, %zu of them cuts): %zu as the README says, "
            "%zu not; %zu repairs wrong\n",
            job.c_str(), events.size(), states.crashPoints, states.built, tally.states,
            tally.images, tally.repairsChecked, tally.cuts, tally.right, tally.violations,
            tally.repairsWrong);
        for (const std::string& example : tally.examples) {
            std::printf("  %s\n", example.c_str());
        }
        if (tally.violations > 0 || tally.repairsWrong > 0 ||
            std::getenv("CLIPWERK_SHOW_OPERATIONS") != nullptr) {
            for (size_t i = 0; i < events.size(); ++i) {
                std::printf("  #%zu %s\n", i, crash::Describe(events[i]).c_str());
            }
        }
        RecordProperty("states", static_cast<int>(tally.states));
        EXPECT_EQ(events.size() + 1, states.crashPoints);
        EXPECT_EQ(0u, tally.violations);
        EXPECT_EQ(0u, tally.repairsWrong);
        return tally;
    }

    TempDir dir_;
    LogCapture log_;
    ObjectRef object_;
    ClientWindow window_;
};
// A traced copy takes the path an untraced one takes: the batch is spliced, and the trace holds
// the bytes that landed, for a whole write and for one that the fault seam cuts short.
TEST(CrashTrace, SplicedBatchesAreRecordedAsTheyLanded) {
    for (const bool shortened : {false, true}) {
        SCOPED_TRACE(shortened ? "short write" : "whole write");
        TempDir dir;
        const Bytes content = PatternAudio(20000, 7);
        WriteFile(dir.File("source"), content);
        platform::File source;
        platform::File destination;
        ASSERT_TRUE(source.Open(dir.File("source"), platform::Access::kRead, platform::Share::kRead,
                                platform::Disposition::kOpenExisting));
        ASSERT_TRUE(destination.Open(dir.File("destination"), platform::Access::kWrite,
                                     platform::Share::kNone, platform::Disposition::kCreateAlways));
        ASSERT_TRUE(destination.Seek(100));
        std::vector<Event> events;
        fs_trace::Start([&](const Event& event) { events.push_back(event); });
        platform::TransferBuffer buffer;
        const bool opened = buffer.Open(8192);
        const bool piped = buffer.UsesPipe();
        size_t got = 0;
        bool atEnd = false;
        // The fill is the seam's first operation, the drain its second.
        faults::Arm(shortened ? 2 : 0, faults::Kind::kShortWrite, platform::ErrorKind::kNoSpace);
        const bool filled = buffer.Fill(source, 8192, &got, &atEnd);
        const bool drained = buffer.Drain(destination);
        faults::Disarm();
        fs_trace::Stop();
        ASSERT_TRUE(opened && filled);
        EXPECT_TRUE(piped) << "a recorder set made the copy leave the splice path";
        EXPECT_EQ(!shortened, drained);
        const size_t landed = shortened ? got / 2 : got;
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ(fs_trace::Op::kWrite, events[0].op);
        EXPECT_EQ(100u, events[0].offset);
        EXPECT_EQ(Slice(content, 0, landed), events[0].bytes);
        EXPECT_EQ(Slice(ReadFile(dir.File("destination")), 100, landed), events[0].bytes);
    }
}

class PowerCutDivide : public PowerCut, public ::testing::WithParamInterface<Case> {};

// A source of 3.5 s divided in place into 1 s, 1.2 s and the rest; the source keeps the first.
// The pieces are made from the last: piece2 (1.3 s, two batches), then piece1 (1.2 s, two). In
// every state the source reads as the whole original, or as exactly its first piece with every
// other piece complete; it never needs a repair but for the cut of what lies behind its RIFF
// chunk.
TEST_P(PowerCutDivide, EveryStateReadsAsTheWholeSourceOrAsItsPieces) {
    const Case& job = GetParam();
    const Bytes audio = PatternAudio(28000 * kFrameBytes, 5);
    const Bytes original = CanonicalWave(kFormat, audio);
    const std::vector<std::string> files = {dir_.File("source.wav"), dir_.File("piece1.wav"),
                                            dir_.File("piece2.wav")};
    const std::map<std::string, Image> initial = {
        {files[0], {true, original}}, {files[1], {}}, {files[2], {}}};
    std::vector<Bytes> expected;
    size_t from = 0;
    for (const size_t frames : {8000u, 9600u, 10400u}) {
        expected.push_back(Slice(audio, from, frames * kFrameBytes));
        from += frames * kFrameBytes;
    }

    BstrArray names(files);
    ULONG lengths[] = {1000, 1200, 0};
    Bstr sourceName(files[0]);
    const Recording recording = Run(
        job, initial, files, files[job.stopFile],
        [&] { return object_->InitMultiDivideWave(sourceName.get(), 3, names.data(), lengths); },
        [&] { return object_->DoMultiDivide(); });
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(log_.Lines());
    EXPECT_EQ(job.untouched ? audio : expected[0], StrictAudio(ReadFile(files[0])));
    if (job.trouble == Trouble::kNone) {
        for (size_t k = 1; k < files.size(); ++k) {
            EXPECT_EQ(expected[k], StrictAudio(ReadFile(files[k]))) << files[k];
        }
    }

    Roles roles;
    roles.files.insert(files.begin(), files.end());
    roles.judge = [&](const Views& views) -> std::string {
        const std::optional<Bytes>& source = *views.at(files[0]).audio;
        if (source == audio) {
            return "";
        }
        if (source != expected[0]) {
            return "the source reads as neither the whole original nor its first piece";
        }
        for (size_t k = 1; k < files.size(); ++k) {
            if (*views.at(files[k]).audio != expected[k]) {
                return "the source reads as its first piece, but piece " + std::to_string(k) +
                       " does not read complete";
            }
        }
        return "";
    };
    CheckStates(std::string("in-place divide, ") + job.name, initial, recording.events,
                std::move(roles));
}

// The files of the divide: source, piece1, piece2.
Aim DivideBatch(const std::vector<std::string>& f, size_t piece, size_t n) {
    return NthBatch(f[piece], n);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PowerCutDivide,
    ::testing::Values(
        Case{.name = "Finished", .trouble = Trouble::kNone, .stopAt = 0, .aim = nullptr},
        Case{.name = "StoppedInTheLastPiece",
             .trouble = Trouble::kStop,
             .stopAt = 1,
             .aim = nullptr,
             .listBytes = 26,
             .stopFile = 2,
             .untouched = true},
        Case{.name = "StoppedInTheLastPieceCopied",
             .trouble = Trouble::kStop,
             .stopAt = 1,
             .aim = nullptr,
             .listBytes = 26,
             .stopFile = 1,
             .untouched = true},
        Case{.name = "FailedWritingAPiece",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim = [](const std::vector<std::string>& f) { return DivideBatch(f, 1, 1); },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingAPiece",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return NthOp(fs_trace::Op::kFlush, f[1], 1);
                 },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingAPiecesFolder",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return NthOp(fs_trace::Op::kFolderFlush, f[0].substr(0, f[0].rfind('/')), 2);
                 },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingTheDataSize",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return NthOp(fs_trace::Op::kFlush, f[0], 1, FieldWriteAt(f[0], 40));
                 }},
        Case{.name = "FailedCuttingTheSource",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return NthOp(fs_trace::Op::kCut, f[0], 1);
                 }}),
    CaseName);

// The audio of a RIFF or RF64 file as a reader that stops at the data chunk takes it: the sizes
// from ds64 where the 32-bit fields defer to it, the audio inside the RIFF chunk and the file.
std::optional<Bytes> AnyWaveAudio(const Bytes& file) {
    const bool rf64 = file.size() >= 12 && IdAt(file, 0, "RF64");
    if (file.size() < 12 || !(rf64 || IdAt(file, 0, "RIFF")) || !IdAt(file, 8, "WAVE") ||
        (rf64 && (file.size() < 48 || !IdAt(file, 12, "ds64")))) {
        return std::nullopt;
    }
    const auto u64 = [&](size_t at) {
        return uint64_t{GetU32(file, at)} | uint64_t{GetU32(file, at + 4)} << 32;
    };
    const uint32_t riff = GetU32(file, 4);
    const uint64_t riffEnd = (rf64 && riff == 0xFFFFFFFF ? u64(20) : riff) + 8;
    if (riffEnd > file.size()) {
        return std::nullopt;
    }
    bool formatSeen = false;
    for (uint64_t at = 12; at + 8 <= riffEnd;) {
        const uint64_t body = at + 8;
        const uint32_t field = GetU32(file, at + 4);
        const bool data = IdAt(file, at, "data");
        const uint64_t size = data && rf64 && field == 0xFFFFFFFF ? u64(28) : field;
        if (body + size > riffEnd) {
            return std::nullopt;
        }
        if (IdAt(file, at, "fmt ")) {
            if (size < 16 || GetU16(file, body) != 1 ||
                GetU16(file, body + 2) != kFormat.channels ||
                GetU32(file, body + 4) != kFormat.sampleRate || GetU16(file, body + 14) != 16) {
                return std::nullopt;
            }
            formatSeen = true;
        } else if (data) {
            if (!formatSeen || size % kFrameBytes != 0) {
                return std::nullopt;
            }
            return Bytes(file.begin() + static_cast<long>(body),
                         file.begin() + static_cast<long>(body + size));
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// What ffmpeg decodes from a file, as 16-bit samples; nothing when it refuses it.
std::optional<Bytes> FfmpegAudio(const std::string& path, const std::string& raw) {
    std::remove(raw.c_str());
    const ChildRun run = RunChild(
        {"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "s16le", "-acodec", "pcm_s16le", raw},
        true);
    if (run.status != 0 || !FileExists(raw)) {
        return std::nullopt;
    }
    return ReadFile(raw);
}

class PowerCutFramesDivide : public PowerCut, public ::testing::WithParamInterface<Case> {};

// The second door's in-place divide of an RF64 source (its sizes in ds64) into 8000, 9600 and
// the rest of its frames: the ds64 data size, then the ds64 RIFF size, each on storage before
// the cut. Every state a power cut can leave reads, by a reader that stops at the audio and by
// ffmpeg alike, as the whole source or as its first piece with both other pieces complete.
TEST_P(PowerCutFramesDivide, EveryStateOfAnRf64SourceReadsAsTheWholeSourceOrItsPieces) {
    const Case& job = GetParam();
    const Bytes audio = PatternAudio(28000 * kFrameBytes, 5);
    const uint64_t riff = 4 + 36 + 24 + 8 + audio.size();
    const Bytes original = WaveBuilder()
                               .Container("RF64")
                               .RiffSize(0xFFFFFFFF)
                               .Chunk("ds64", Ds64Body(riff, audio.size(), 28000))
                               .Fmt(kFormat)
                               .DataClaiming(0xFFFFFFFF, audio)
                               .Build();
    const std::vector<std::string> files = {dir_.File("source.wav"), dir_.File("piece1.wav"),
                                            dir_.File("piece2.wav")};
    const std::map<std::string, Image> initial = {
        {files[0], {true, original}}, {files[1], {}}, {files[2], {}}};
    const std::vector<uint64_t> frames = {8000, 9600, 10400};
    std::vector<Bytes> expected;
    for (size_t k = 0, from = 0; k < frames.size(); from += frames[k] * kFrameBytes, ++k) {
        expected.push_back(Slice(audio, from, frames[k] * kFrameBytes));
    }
    BstrArray names(files);
    Bstr sourceName(files[0]);
    auto* object = static_cast<component::CClipwerk*>(object_.get());
    const Recording recording = Run(
        job, initial, files, files[job.stopFile],
        [&] {
            return object->InitDivideInFrames(sourceName.get(), 3, names.data(), frames.data());
        },
        [&] { return object_->DoMultiDivide(); });
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(log_.Lines());
    EXPECT_EQ(job.untouched ? audio : expected[0], AnyWaveAudio(ReadFile(files[0])));

    const CrashStates states = crash::EnumerateCrashStates(initial, recording.events);
    ASSERT_EQ("", states.unsupported);
    // Every distinct image, read by both readers; nothing where they disagree.
    TempDir scratch;
    std::vector<std::vector<std::optional<Bytes>>> read(states.paths.size());
    for (size_t f = 0; f < states.paths.size(); ++f) {
        for (size_t i = 0; i < states.images[f].size(); ++i) {
            const Image& image = states.images[f][i];
            std::optional<Bytes> audioRead;
            if (image.exists) {
                const std::string path =
                    scratch.File(std::to_string(f) + "-" + std::to_string(i) + ".wav");
                WriteFile(path, image.bytes);
                audioRead = AnyWaveAudio(image.bytes);
                if (audioRead != FfmpegAudio(path, scratch.File("raw"))) {
                    audioRead.reset();
                }
            }
            read[f].push_back(std::move(audioRead));
        }
    }
    const auto index = [&](const std::string& path) {
        return static_cast<size_t>(std::find(states.paths.begin(), states.paths.end(), path) -
                                   states.paths.begin());
    };
    size_t violations = 0;
    for (const CrashStates::State& state : states.states) {
        const auto audioOf = [&](size_t k) {
            return read[index(files[k])][state.image[index(files[k])]];
        };
        if (audioOf(0) == audio) {
            continue;
        }
        bool right = audioOf(0) == expected[0];
        for (size_t k = 1; right && k < files.size(); ++k) {
            right = audioOf(k) == expected[k];
        }
        if (!right && ++violations <= kMaxExamples) {
            std::printf(
                "  crash after %zu operations: the source reads as neither the whole source "
                "nor its first piece with the others complete [%s]\n",
                state.crashPoint, state.how[index(files[0])].c_str());
        }
    }
    std::printf("in-place RF64 divide, %s: %zu operations, %zu states judged, %zu wrong\n",
                job.name, recording.events.size(), states.states.size(), violations);
    EXPECT_EQ(0u, violations);
}

// The first write of eight bytes at `offset` of `path`: a ds64 size.
Aim WideFieldWriteAt(const std::string& path, uint64_t offset) {
    return [path, offset](const std::vector<Event>& events) {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].op == fs_trace::Op::kWrite && events[i].path == path &&
                events[i].offset == offset && events[i].bytes.size() == 8) {
                return i;
            }
        }
        return kNone;
    };
}

INSTANTIATE_TEST_SUITE_P(Paths, PowerCutFramesDivide,
                         ::testing::Values(Case{.name = "Finished",
                                                .trouble = Trouble::kNone,
                                                .stopAt = 0,
                                                .aim = nullptr},
                                           Case{.name = "StoppedInTheLastPiece",
                                                .trouble = Trouble::kStop,
                                                .stopAt = 1,
                                                .aim = nullptr,
                                                .listBytes = 26,
                                                .stopFile = 2,
                                                .untouched = true},
                                           Case{.name = "FailedFlushingTheDs64DataSize",
                                                .trouble = Trouble::kFail,
                                                .stopAt = 0,
                                                .aim =
                                                    [](const std::vector<std::string>& f) {
                                                        return NthOp(fs_trace::Op::kFlush, f[0], 1,
                                                                     WideFieldWriteAt(f[0], 28));
                                                    }},
                                           Case{.name = "FailedCuttingTheSource",
                                                .trouble = Trouble::kFail,
                                                .stopAt = 0,
                                                .aim =
                                                    [](const std::vector<std::string>& f) {
                                                        return NthOp(fs_trace::Op::kCut, f[0], 1);
                                                    }}),
                         CaseName);

// The audio of a file as the library's layout reader places it, when it takes the file.
std::optional<Bytes> LayoutAudio(const Bytes& file) {
    wave::MemoryByteSource source(file);
    wave::WaveLayout layout;
    if (!wave::ReadWaveLayout(source, &layout).accepted()) {
        return std::nullopt;
    }
    return Slice(file, static_cast<size_t>(layout.data.body()),
                 static_cast<size_t>(layout.data.size));
}

class PowerCutFramesCombine : public PowerCut, public ::testing::WithParamInterface<Case> {
protected:
    // The second door's combine with `first` as the output: a first input of 1.5 s, extended by
    // inputs of 2.5 s (three batches) and 0.7 s (one). Every state a power cut can leave reads,
    // by a reader that stops at the audio and by ffmpeg alike, as the first input's own audio
    // or as all of it (and, `byLayout`, the library's layout reader too); the other inputs never
    // change. A stop or a failure leaves the first
    // input byte for byte as it was.
    void CheckFirstInput(const Bytes& first, const Bytes& own, const std::string& kind,
                         bool byLayout) {
        const Case& job = GetParam();
        const std::vector<Bytes> others = {PatternAudio(20000 * kFrameBytes, 22),
                                           PatternAudio(5600 * kFrameBytes, 23)};
        const Bytes all = Concat(own, Concat(others[0], others[1]));
        const std::vector<std::string> files = {dir_.File("first.wav"), dir_.File("second.wav"),
                                                dir_.File("third.wav")};
        std::map<std::string, Image> initial = {{files[0], {true, first}}};
        for (size_t i = 1; i < files.size(); ++i) {
            initial[files[i]] = {
                true,
                WaveBuilder().Chunk("bext", BextBody(i)).Fmt(kFormat).Data(others[i - 1]).Build()};
        }
        BstrArray names(files);
        Bstr output(files[0]);
        auto* object = static_cast<component::CClipwerk*>(object_.get());
        const Recording recording = Run(
            job, initial, files, files[job.stopFile],
            [&] { return object->InitCombineAnyLayout(names.data(), 3, output.get()); },
            [&] { return object_->DoMultiCombine(); });
        ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(log_.Lines());
        if (job.untouched) {
            EXPECT_EQ(first, ReadFile(files[0])) << "it was not put back as it was";
        } else {
            EXPECT_EQ(all, AnyWaveAudio(ReadFile(files[0])));
        }

        const CrashStates states = crash::EnumerateCrashStates(initial, recording.events);
        ASSERT_EQ("", states.unsupported);
        TempDir scratch;
        std::vector<std::vector<std::optional<Bytes>>> read(states.paths.size());
        for (size_t f = 0; f < states.paths.size(); ++f) {
            for (size_t i = 0; i < states.images[f].size(); ++i) {
                const Image& image = states.images[f][i];
                std::optional<Bytes> audioRead;
                if (image.exists && states.paths[f] == files[0]) {
                    const std::string path = scratch.File(std::to_string(i) + ".wav");
                    WriteFile(path, image.bytes);
                    audioRead = AnyWaveAudio(image.bytes);
                    if (audioRead != FfmpegAudio(path, scratch.File("raw")) ||
                        (byLayout && audioRead != LayoutAudio(image.bytes))) {
                        audioRead.reset();
                    }
                }
                read[f].push_back(std::move(audioRead));
            }
        }
        size_t violations = 0;
        for (const CrashStates::State& state : states.states) {
            std::string why;
            for (size_t f = 0; f < states.paths.size() && why.empty(); ++f) {
                const Image& image = states.images[f][state.image[f]];
                if (states.paths[f] != files[0]) {
                    why = image == initial.at(states.paths[f]) ? "" : "another input changed";
                } else if (read[f][state.image[f]] != own && read[f][state.image[f]] != all) {
                    why = "the first input reads as neither its own audio nor all of it";
                }
            }
            if (!why.empty() && ++violations <= kMaxExamples) {
                std::printf("  crash after %zu operations: %s\n", state.crashPoint, why.c_str());
            }
        }
        std::printf("in-place %s combine, %s: %zu operations, %zu states judged, %zu wrong\n",
                    kind.c_str(), job.name, recording.events.size(), states.states.size(),
                    violations);
        if (violations > 0) {
            for (size_t i = 0; i < recording.events.size(); ++i) {
                std::printf("  #%zu %s\n", i, crash::Describe(recording.events[i]).c_str());
            }
        }
        EXPECT_EQ(0u, violations);
    }
};

// An RF64 first input, its sizes in ds64: the ds64 RIFF size, then the ds64 data size and
// sample count, each on storage before the next.
TEST_P(PowerCutFramesCombine, EveryStateOfAnRf64FirstInputReadsAsItsOwnAudioOrAllOfIt) {
    const Bytes own = PatternAudio(12000 * kFrameBytes, 21);
    const uint64_t riff = 4 + 36 + 24 + 8 + own.size();
    CheckFirstInput(WaveBuilder()
                        .Container("RF64")
                        .RiffSize(0xFFFFFFFF)
                        .Chunk("ds64", Ds64Body(riff, own.size(), 12000))
                        .Fmt(kFormat)
                        .DataClaiming(0xFFFFFFFF, own)
                        .Build(),
                    own, "RF64", true);
}

// A broadcast WAVE first input: JUNK, bext and iXML before fmt, a LIST before its audio and one
// behind it, which the appended audio writes over (and a failure puts back). Its data chunk
// begins past the first sector, so its RIFF size is set before its data size; while the RIFF
// chunk spans appended audio that the data size does not count yet, readers that stop at the
// audio read its own, but the library's layout reader, which walks the whole RIFF chunk, does
// not take it: it is no judge here.
TEST_P(PowerCutFramesCombine, EveryStateOfABroadcastFirstInputReadsAsItsOwnAudioOrAllOfIt) {
    const Bytes own = PatternAudio(12000 * kFrameBytes, 21);
    CheckFirstInput(WaveBuilder()
                        .Chunk("JUNK", Bytes(28, 0))
                        .Chunk("bext", BextBody(86400))
                        .Chunk("iXML", Bytes(41, 'x'))
                        .Fmt(kFormat)
                        .Chunk("LIST", ListBody("INFO", {{"INAM", "Take 3"}}))
                        .Data(own)
                        .Chunk("LIST", ListBody("INFO", {{"ICMT", "behind"}}))
                        .Build(),
                    own, "broadcast", false);
}

// The n-th operation `op` on the first input, counted from 1.
std::function<Aim(const std::vector<std::string>&)> FirstInputOp(fs_trace::Op op, size_t n) {
    return [op, n](const std::vector<std::string>& f) { return NthOp(op, f[0], n); };
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PowerCutFramesCombine,
    ::testing::Values(
        Case{.name = "Finished", .trouble = Trouble::kNone, .stopAt = 0, .aim = nullptr},
        Case{.name = "Stopped",
             .trouble = Trouble::kStop,
             .stopAt = 2,
             .aim = nullptr,
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedWritingAudio",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim = [](const std::vector<std::string>& f) { return NthBatch(f[0], 2); },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingTheAudio",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim = FirstInputOp(fs_trace::Op::kFlush, 1),
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingTheRiffSize",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim = FirstInputOp(fs_trace::Op::kFlush, 2),
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingTheDataSize",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim = FirstInputOp(fs_trace::Op::kFlush, 3),
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedCuttingIt",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim = FirstInputOp(fs_trace::Op::kCut, 1),
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true}),
    CaseName);

std::optional<uint64_t> DataPos(const Bytes& file) {
    for (uint64_t at = 12; at + 8 <= file.size();) {
        if (IdAt(file, at, "data")) {
            return at + 8;
        }
        at += 8 + GetU32(file, at + 4) + (GetU32(file, at + 4) & 1);
    }
    return std::nullopt;
}

// The frames a file's sizes count, as a reader that stops at the data chunk takes them from the
// file's first `head.size()` bytes: the sizes from ds64 where the 32-bit fields defer to it, the
// data chunk inside the RIFF chunk and the file.
std::optional<uint64_t> HeaderFrames(const Bytes& head, uint64_t fileSize) {
    const bool rf64 = IdAt(head, 0, "RF64");
    if (!(rf64 || IdAt(head, 0, "RIFF")) || !IdAt(head, 8, "WAVE") ||
        (rf64 && !IdAt(head, 12, "ds64"))) {
        return std::nullopt;
    }
    const auto u64 = [&](size_t at) {
        return uint64_t{GetU32(head, at)} | uint64_t{GetU32(head, at + 4)} << 32;
    };
    const uint32_t riff = GetU32(head, 4);
    const uint64_t riffEnd = (rf64 && riff == 0xFFFFFFFF ? u64(20) : riff) + 8;
    if (riffEnd > fileSize) {
        return std::nullopt;
    }
    for (uint64_t at = 12; at + 8 <= std::min<uint64_t>(riffEnd, head.size());) {
        const uint32_t field = GetU32(head, at + 4);
        const bool data = IdAt(head, at, "data");
        const uint64_t size = data && rf64 && field == 0xFFFFFFFF ? u64(28) : field;
        if (at + 8 + size > riffEnd) {
            return std::nullopt;
        }
        if (data) {
            return size / kFrameBytes;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// The frames a file's sizes count, by the library's layout reader and by the test's own, when
// both read it alike; nothing else.
std::optional<uint64_t> FramesBothRead(const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::Access::kRead, platform::Share::kRead,
                   platform::Disposition::kOpenExisting)) {
        return std::nullopt;
    }
    component::FileByteSource source(file);
    wave::WaveLayout layout;
    if (!wave::ReadWaveLayout(source, &layout).accepted()) {
        return std::nullopt;
    }
    Bytes head(4096);
    size_t got = 0;
    if (!file.Seek(0) || !file.Read(head.data(), head.size(), &got)) {
        return std::nullopt;
    }
    head.resize(got);
    if (HeaderFrames(head, layout.fileSize) != layout.frames()) {
        return std::nullopt;
    }
    return layout.frames();
}

// A RIFF first input that the combine takes past 4 GiB turns into an RF64 file of its own audio
// through its JUNK room, then grows as an RF64 file does. Its sizes change only once the
// appended audio is on storage, and each step is on storage before the next, so the states a
// power cut can leave are the steps' prefixes: each must read, by the layout reader and by a
// reader of the test's own alike, as the first input's own frames or all of them (ffprobe and
// sox are no judges here: ffprobe walks 5 GiB of zeros behind the RIFF chunk in 8-byte steps,
// sox reads no RF64); and so must each state of the
// steps undone in reverse, which ends in the first input's own header. The appended audio is a
// hole of the file.
// The JUNK chunk is of the ds64 body's 28 bytes, or larger and not blank.
class PowerCutFramesGrowth : public ::testing::TestWithParam<size_t> {};

TEST_P(PowerCutFramesGrowth, EveryStepOfARiffFilesGrowthPastFourGiBReadsAsItOrAsAll) {
    TempDir dir;
    const std::string path = dir.File("first.wav");
    const Bytes own = PatternAudio(12000 * kFrameBytes, 21);
    const Bytes first =
        WaveBuilder().Chunk("JUNK", Bytes(GetParam(), 'j')).Fmt(kFormat).Data(own).Build();
    const uint64_t dataPos = DataPos(first).value_or(0);
    const uint64_t appended = uint64_t{5} << 30;
    WriteFile(path, first);
    ASSERT_EQ("", GrowFile(path, first.size() + appended));
    wave::MemoryByteSource memory(first);
    wave::WaveLayout layout;
    ASSERT_TRUE(wave::ReadWaveLayout(memory, &layout).accepted());
    component::TargetFields fields;
    fields.riff = GetU32(first, 4);
    fields.data = GetU32(first, dataPos - 4);
    fields.room = true;
    fields.roomBytes.assign(first.begin() + 20, first.begin() + 48);
    component::FramesTarget target;
    ASSERT_EQ(component::TargetPlan::kOk,
              component::PlanTargetSteps(layout, fields, own.size() + appended, &target));
    const uint64_t ownFrames = own.size() / kFrameBytes;
    const uint64_t allFrames = (own.size() + appended) / kFrameBytes;
    const auto apply = [&](const std::vector<wave::Patch>& patches) {
        platform::File file;
        ASSERT_TRUE(file.Open(path, platform::Access::kReadWrite, platform::Share::kRead,
                              platform::Disposition::kOpenExisting));
        for (const wave::Patch& patch : patches) {
            ASSERT_TRUE(file.Seek(patch.offset) &&
                        file.Write(patch.bytes.data(), patch.bytes.size()));
        }
        ASSERT_TRUE(file.Close());
    };
    const auto check = [&](const std::string& when, bool done) {
        const std::optional<uint64_t> frames = FramesBothRead(path);
        EXPECT_TRUE(frames == ownFrames || frames == allFrames)
            << when << ": the readers do not agree on its own frames or all of them";
        if (done) {
            EXPECT_EQ(allFrames, frames) << when;
        }
    };
    check("before any step", false);
    EXPECT_EQ(ownFrames, FramesBothRead(path));
    for (size_t k = 0; k < target.steps.size(); ++k) {
        ASSERT_NO_FATAL_FAILURE(apply(target.steps[k].write));
        check("after step " + std::to_string(k + 1), k + 1 == target.steps.size());
    }
    for (size_t k = target.steps.size(); k > 0; --k) {
        ASSERT_NO_FATAL_FAILURE(apply(target.steps[k - 1].undo));
        check("after undoing step " + std::to_string(k), false);
    }
    platform::File file;
    ASSERT_TRUE(file.Open(path, platform::Access::kRead, platform::Share::kRead,
                          platform::Disposition::kOpenExisting));
    Bytes header(dataPos);
    size_t got = 0;
    ASSERT_TRUE(file.Read(header.data(), header.size(), &got));
    EXPECT_TRUE(header == Slice(first, 0, dataPos)) << "undone, its header is not as it was";
}

INSTANTIATE_TEST_SUITE_P(Paths, PowerCutFramesGrowth, ::testing::Values(28, 92),
                         [](const auto& info) {
                             return "Junk" + std::to_string(info.param) + "Bytes";
                         });

class PowerCutCombine : public PowerCut, public ::testing::WithParamInterface<Case> {};

// A first input of 1.5 s with a LIST chunk behind its audio, extended by inputs of 2.5 s (three
// batches) and 0.7 s (one). In every state the other inputs are as they were, and the first is
// one of the files the README's "After a crash" names: sizes as they were, reading as its own
// audio, no shorter than it was, every byte where its tail was the tail's or appended audio (and
// what lies behind its RIFF chunk cut off by `repair`); its RIFF size patched over audio on the
// disk, reading as its own audio; or both sizes patched, reading as what they count.
TEST_P(PowerCutCombine, EveryStateIsOneTheReadmeNames) {
    const Case& job = GetParam();
    const Bytes own = PatternAudio(12000 * kFrameBytes, 21);
    const std::vector<Bytes> others = {PatternAudio(20000 * kFrameBytes, 22),
                                       PatternAudio(5600 * kFrameBytes, 23)};
    const Bytes appended = Concat(others[0], others[1]);
    const std::vector<std::string> files = {dir_.File("first.wav"), dir_.File("second.wav"),
                                            dir_.File("third.wav")};
    const Bytes first =
        WaveBuilder().Fmt(kFormat).Data(own).Chunk("LIST", Bytes(job.listBytes, 'n')).Build();
    std::map<std::string, Image> initial = {{files[0], {true, first}}};
    for (size_t i = 1; i < files.size(); ++i) {
        initial[files[i]] = {true, CanonicalWave(kFormat, others[i - 1])};
    }
    const uint64_t dataPos = DataPos(first).value_or(0);
    const uint64_t sizePos = dataPos - 4;
    const uint64_t keptEnd = dataPos + own.size();

    BstrArray names(files);
    Bstr output(files[0]);
    const Recording recording = Run(
        job, initial, files, files[job.stopFile],
        [&] { return object_->InitMultiCombineWave(names.data(), 3, output.get()); },
        [&] { return object_->DoMultiCombine(); });
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(log_.Lines());
    if (job.untouched) {
        EXPECT_EQ(first, ReadFile(files[0])) << "a failed combine did not put it back";
    } else {
        // A stop comes at the next chunk: what the batches before it wrote is kept.
        size_t kept = 0;
        size_t batches = 0;
        for (const Event& event : recording.events) {
            if (IsBatch(event, files[0]) && ++batches <= job.stopAt) {
                kept += event.bytes.size();
            }
        }
        kept = job.trouble == Trouble::kStop ? kept : appended.size();
        const Bytes result = ReadFile(files[0]);
        EXPECT_EQ(Concat(own, Slice(appended, 0, kept)), StrictAudio(result));
        EXPECT_EQ(keptEnd + kept, result.size()) << "it does not end behind its audio";
    }

    // The sizes the job writes, put back by a rollback included.
    std::set<uint32_t> riffSizes;
    std::set<uint32_t> dataSizes;
    for (const Event& event : recording.events) {
        if (event.op == fs_trace::Op::kWrite && event.path == files[0] && event.bytes.size() == 4) {
            (event.offset == 4 ? riffSizes : dataSizes).insert(GetU32(event.bytes, 0));
        }
    }
    const uint32_t riffWas = GetU32(first, 4);
    const uint32_t dataWas = GetU32(first, sizePos);
    Roles roles;
    roles.files.insert(files.begin(), files.end());
    roles.judge = [&](const Views& views) -> std::string {
        for (size_t i = 1; i < files.size(); ++i) {
            if (!(*views.at(files[i]).image == initial.at(files[i]))) {
                return "input " + std::to_string(i + 1) + " changed";
            }
        }
        const Image& image = *views.at(files[0]).image;
        const std::optional<Bytes>& read = *views.at(files[0]).audio;
        const Bytes& f = image.bytes;
        if (!image.exists || f.size() < keptEnd) {
            return "the first input is gone or shorter than its own audio";
        }
        Bytes header = Slice(f, 0, dataPos);
        std::copy_n(first.begin() + 4, 4, header.begin() + 4);
        std::copy_n(first.begin() + static_cast<long>(sizePos), 4,
                    header.begin() + static_cast<long>(sizePos));
        if (header != Slice(first, 0, dataPos) || Slice(f, dataPos, own.size()) != own) {
            return "its header (but for its sizes) or its own audio changed";
        }
        const uint32_t riff = GetU32(f, 4);
        const uint32_t data = GetU32(f, sizePos);
        if (riff == riffWas && data == dataWas) {
            if (read != own) {
                return "its sizes are as they were, but it does not read as its own audio";
            }
            if (f.size() < first.size()) {
                return "its sizes are as they were, but it is shorter than it was";
            }
            for (size_t i = keptEnd; i < first.size(); ++i) {
                if (f[i] != first[i] && f[i] != appended[i - keptEnd]) {
                    return "byte " + std::to_string(i) +
                           " of its tail is neither the tail's "
                           "nor appended audio";
                }
            }
            return "";
        }
        if (riffSizes.count(riff) == 0 || (data != dataWas && dataSizes.count(data) == 0)) {
            return "its sizes are none that the job writes";
        }
        const uint64_t end = uint64_t{riff} + 8;
        if (end < keptEnd || end - keptEnd > appended.size() || f.size() < end ||
            Slice(f, keptEnd, end - keptEnd) != Slice(appended, 0, end - keptEnd)) {
            return "its RIFF size counts audio that is not in it";
        }
        if (data == dataWas) {
            return read == own ? "" : "its RIFF size is patched, but it does not read as its own";
        }
        if (dataPos + data != end) {
            return "its data size and its RIFF size disagree";
        }
        return read == Slice(f, dataPos, data) ? "" : "patched, but it does not read so";
    };
    CheckStates(std::string("in-place combine, ") + job.name, initial, recording.events,
                std::move(roles));
}

constexpr size_t kLongList = 60000;  // more than all that is appended

Aim CombineAt(const std::vector<std::string>& f, fs_trace::Op op, size_t n,
              const Aim& after = nullptr) {
    return NthOp(op, f[0], n, after);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PowerCutCombine,
    ::testing::Values(
        Case{.name = "Finished", .trouble = Trouble::kNone, .stopAt = 0, .aim = nullptr},
        Case{.name = "FinishedShorterThanItsTags",
             .trouble = Trouble::kNone,
             .stopAt = 0,
             .aim = nullptr,
             .listBytes = kLongList},
        Case{.name = "Stopped", .trouble = Trouble::kStop, .stopAt = 1, .aim = nullptr},
        Case{.name = "StoppedShorterThanItsTags",
             .trouble = Trouble::kStop,
             .stopAt = 1,
             .aim = nullptr,
             .listBytes = kLongList},
        Case{.name = "FailedWritingAudio",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim = [](const std::vector<std::string>& f) { return NthBatch(f[0], 2); },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "WroteAudioShortOverItsTags",
             .trouble = Trouble::kShortWrite,
             .stopAt = 0,
             .aim = [](const std::vector<std::string>& f) { return NthBatch(f[0], 2); },
             .listBytes = kLongList,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingTheAudio",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return CombineAt(f, fs_trace::Op::kFlush, 1);
                 },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedFlushingTheRiffSize",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return CombineAt(f, fs_trace::Op::kFlush, 1, FieldWriteAt(f[0], 4));
                 },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedCuttingIt",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return CombineAt(f, fs_trace::Op::kCut, 1);
                 },
             .listBytes = 26,
             .stopFile = 0,
             .untouched = true},
        Case{.name = "FailedCuttingItShorterThanItsTags",
             .trouble = Trouble::kFail,
             .stopAt = 0,
             .aim =
                 [](const std::vector<std::string>& f) {
                     return CombineAt(f, fs_trace::Op::kCut, 1);
                 },
             .listBytes = kLongList,
             .stopFile = 0,
             .untouched = true}),
    CaseName);

}  // namespace
}  // namespace clipwerk::test
