// Power cuts during the in-place jobs. The file-system operations of an in-place divide and an
// in-place combine are recorded at the platform layer; every state that a power cut could leave
// under a weak model of storage (tests/support/crash_states.h) is built, and in each one all of
// the original audio must still be there: the divide's source reads as the whole original, or
// as exactly its first piece with every other piece complete; the combine's first input reads as
// its own audio followed by a whole-frame prefix of what was appended. A state that does not
// read so directly must read so after `clipwerk repair FILE --yes` of the files that did not.
//
// A file "reads as" audio when a strict reader of our own and Python's wave module both read
// exactly that audio from it. The strict reader allows bytes behind the RIFF chunk (a cut that
// did not land leaves them, and readers ignore them) but no chunk, data chunk included, that
// reaches past the RIFF chunk or the file; like Python's, it stops at the data chunk, so the
// bytes between the audio and the RIFF chunk's end are not read. A file that reads right is
// taken as it reads: nothing tells its user to repair it. Each distinct image of each file is
// written once to a scratch folder, read there (one Python process for all) and, where some
// state needs it, repaired there; the states are then checked from those readings.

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

#include "platform/fs_trace.h"
#include "tests/cli/run_command.h"
#include "tests/support/child_output.h"
#include "tests/support/crash_states.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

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

// What a job must leave in each file: `right` says whether one file's audio is one its role
// allows, `accept` whether the readings of all the files together keep all of the audio.
struct Roles {
    std::map<std::string, std::function<bool(const std::optional<Bytes>&)>> right;
    std::function<bool(const std::map<std::string, std::optional<Bytes>>&)> accept;
};

struct Tally {
    size_t states = 0;
    size_t direct = 0;
    size_t repaired = 0;
    size_t violations = 0;
    size_t images = 0;
    size_t repairRuns = 0;
    std::vector<std::string> examples;
};

// Reads every image of every file, repairs the ones that a state needs, and checks each state.
class StateChecker {
public:
    StateChecker(const CrashStates& states, const std::vector<Event>& events, Roles roles)
        : states_(states), events_(events), roles_(std::move(roles)) {}

    Tally Run() {
        direct_ = ReadAll(states_.images, "image");
        std::vector<std::vector<bool>> needed(states_.paths.size());
        for (size_t f = 0; f < states_.paths.size(); ++f) {
            needed[f].assign(states_.images[f].size(), false);
            tally_.images += states_.images[f].size();
        }
        for (const CrashStates::State& state : states_.states) {
            if (!roles_.accept(Readings(state, false))) {
                for (size_t f = 0; f < state.image.size(); ++f) {
                    needed[f][state.image[f]] = needed[f][state.image[f]] || NeedsRepair(state, f);
                }
            }
        }
        repairedImages_ = Repair(needed);
        repaired_ = ReadAll(repairedImages_, "repaired");
        for (const CrashStates::State& state : states_.states) {
            Check(state);
        }
        return tally_;
    }

private:
    bool Roled(size_t f) const { return roles_.right.count(states_.paths[f]) > 0; }

    bool NeedsRepair(const CrashStates::State& state, size_t f) const {
        return Roled(f) && states_.images[f][state.image[f]].exists &&
               !roles_.right.at(states_.paths[f])(direct_[f][state.image[f]].audio);
    }

    // The readings of a state's files; after a repair, of those that needed it repaired.
    std::map<std::string, std::optional<Bytes>> Readings(const CrashStates::State& state,
                                                         bool afterRepair) const {
        std::map<std::string, std::optional<Bytes>> readings;
        for (size_t f = 0; f < state.image.size(); ++f) {
            if (!Roled(f)) {
                continue;
            }
            const uint32_t i = state.image[f];
            readings[states_.paths[f]] =
                afterRepair && NeedsRepair(state, f) ? repaired_[f][i].audio : direct_[f][i].audio;
        }
        return readings;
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

    // `clipwerk repair FILE --yes` on each image that some state needs repaired.
    std::vector<std::vector<Image>> Repair(const std::vector<std::vector<bool>>& needed) {
        CommandOptions options;
        options.workDir = scratch_.path();
        std::vector<std::vector<Image>> repaired(states_.images.size());
        for (size_t f = 0; f < states_.images.size(); ++f) {
            repaired[f].resize(states_.images[f].size());
            for (size_t i = 0; i < states_.images[f].size(); ++i) {
                if (!needed[f][i]) {
                    continue;
                }
                const std::string path = Materialise("repair", f, i, states_.images[f][i]);
                RunCommand({"repair", path, "--yes", "-q"}, options);
                ++tally_.repairRuns;
                repaired[f][i] = Image{true, ReadFile(path)};
            }
        }
        return repaired;
    }

    void Check(const CrashStates::State& state) {
        ++tally_.states;
        if (roles_.accept(Readings(state, false))) {
            ++tally_.direct;
            return;
        }
        if (roles_.accept(Readings(state, true))) {
            ++tally_.repaired;
            return;
        }
        ++tally_.violations;
        if (tally_.examples.size() < kMaxExamples) {
            tally_.examples.push_back(Explain(state));
        }
    }

    std::string Explain(const CrashStates::State& state) const {
        std::string text = "crash after " + std::to_string(state.crashPoint) + " operations";
        if (state.crashPoint > 0) {
            text += " (the last: #" + std::to_string(state.crashPoint - 1) + " " +
                    crash::Describe(events_[state.crashPoint - 1]) + ")";
        }
        for (size_t f = 0; f < state.image.size(); ++f) {
            if (!Roled(f)) {
                continue;
            }
            const uint32_t i = state.image[f];
            const Image& image = states_.images[f][i];
            const std::string& path = states_.paths[f];
            text += "\n    " + path.substr(path.rfind('/') + 1) + ": " + Summary(image) + " [" +
                    state.how[f] + "]";
            if (image.exists && !roles_.right.at(path)(direct_[f][i].audio)) {
                text += " does not read right; after repair: " + Summary(repairedImages_[f][i]) +
                        (roles_.right.at(path)(repaired_[f][i].audio) ? ", reads right"
                                                                      : ", still wrong");
            }
        }
        return text;
    }

    const CrashStates& states_;
    const std::vector<Event>& events_;
    Roles roles_;
    TempDir scratch_;
    std::vector<std::vector<Reading>> direct_;
    std::vector<std::vector<Image>> repairedImages_;
    std::vector<std::vector<Reading>> repaired_;
    Tally tally_;
};

// The operations that a job makes at the platform layer, recorded while it runs.
std::vector<Event> RecordJob(IClipwerk* object, const std::function<HRESULT()>& start) {
    std::mutex mutex;
    std::vector<Event> events;
    fs_trace::Start([&](const Event& event) {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
    });
    const HRESULT started = start();
    const HRESULT ended = SUCCEEDED(started) ? WaitForJob(object) : started;
    fs_trace::Stop();
    EXPECT_EQ(S_FALSE, ended) << "the job did not finish well";
    std::lock_guard<std::mutex> guard(mutex);
    return events;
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

class PowerCut : public ::testing::Test {
protected:
    PowerCut() : log_(dir_) {
        window_.Attach(object_.get());
        object_->SetAutoStopDiskRemainSize(0);
    }

    // Enumerates the states of a recorded job, checks that the states' end is what the job left
    // on disk, then checks every state.
    Tally CheckStates(const std::string& job, const std::map<std::string, Image>& initial,
                      const std::vector<Event>& events, Roles roles) {
        const CrashStates states = crash::EnumerateCrashStates(initial, events);
        EXPECT_EQ("", states.unsupported);
        for (size_t f = 0; f < states.paths.size(); ++f) {
            if (roles.right.count(states.paths[f]) > 0) {
                EXPECT_EQ(ReadFile(states.paths[f]), states.final[f].bytes) << states.paths[f];
            }
        }
        const Tally tally = StateChecker(states, events, std::move(roles)).Run();
        std::printf(
            "%s: %zu operations, %zu crash points, %zu states built, %zu distinct checked "
            "(%zu file images, %zu repairs run): %zu right as left, %zu right after repair, "
            "%zu wrong even then\n",
            job.c_str(), events.size(), states.crashPoints, states.built, tally.states,
            tally.images, tally.repairRuns, tally.direct, tally.repaired, tally.violations);
        for (const std::string& example : tally.examples) {
            std::printf("  %s\n", example.c_str());
        }
        if (tally.violations > 0 || std::getenv("CLIPWERK_SHOW_OPERATIONS") != nullptr) {
            for (size_t i = 0; i < events.size(); ++i) {
                std::printf("  #%zu %s\n", i, crash::Describe(events[i]).c_str());
            }
        }
        RecordProperty("states", static_cast<int>(tally.states));
        return tally;
    }

    TempDir dir_;
    LogCapture log_;
    ObjectRef object_;
    ClientWindow window_;
};

// A source of 3.5 s divided in place into 1 s, 1.2 s and the rest; the source keeps the first.
TEST_F(PowerCut, InPlaceDivideLosesNoAudioInAnyState) {
    const Bytes audio = PatternAudio(28000 * kFrameBytes, 5);
    const Bytes original = CanonicalWave(kFormat, audio);
    const std::string source = dir_.File("source.wav");
    const std::vector<std::string> pieces = {source, dir_.File("piece1.wav"),
                                             dir_.File("piece2.wav")};
    WriteFile(source, original);
    const std::map<std::string, Image> initial = {
        {pieces[0], {true, original}}, {pieces[1], {}}, {pieces[2], {}}};

    BstrArray names(pieces);
    ULONG lengths[] = {1000, 1200, 0};
    Bstr sourceName(source);
    const std::vector<Event> events = RecordJob(object_.get(), [&] {
        const HRESULT hr = object_->InitMultiDivideWave(sourceName.get(), 3, names.data(), lengths);
        return SUCCEEDED(hr) ? object_->DoMultiDivide() : hr;
    });
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(log_.Lines());

    // What each piece must hold, as the finished job left it; together they are the source.
    std::vector<Bytes> expected;
    size_t from = 0;
    for (const std::string& piece : pieces) {
        const std::optional<Bytes> read = StrictAudio(ReadFile(piece));
        ASSERT_TRUE(read.has_value()) << piece;
        ASSERT_LE(from + read->size(), audio.size());
        ASSERT_EQ(Slice(audio, from, read->size()), *read) << piece;
        from += read->size();
        expected.push_back(*read);
    }
    ASSERT_EQ(audio.size(), from);

    Roles roles;
    roles.right[pieces[0]] = [&](const std::optional<Bytes>& read) {
        return read == audio || read == expected[0];
    };
    for (size_t k = 1; k < pieces.size(); ++k) {
        roles.right[pieces[k]] = [&, k](const std::optional<Bytes>& read) {
            return read == expected[k];
        };
    }
    roles.accept = [&](const std::map<std::string, std::optional<Bytes>>& readings) {
        if (readings.at(pieces[0]) == audio) {
            return true;
        }
        bool all = readings.at(pieces[0]) == expected[0];
        for (size_t k = 1; k < pieces.size(); ++k) {
            all = all && readings.at(pieces[k]) == expected[k];
        }
        return all;
    };
    const Tally tally = CheckStates("in-place divide", initial, events, std::move(roles));
    EXPECT_GT(tally.states, events.size());
    EXPECT_EQ(0u, tally.violations);
    // The source's sizes reach storage before it is cut, each in its own step, so it never
    // needs a repair: it reads as the whole original or as exactly its first piece.
    EXPECT_EQ(0u, tally.repaired);
}

// A first input of 1.5 s (its audio behind a LIST chunk) extended by inputs of 1 s and 0.7 s.
TEST_F(PowerCut, InPlaceCombineLosesNoAudioInAnyState) {
    const Bytes own = PatternAudio(12000 * kFrameBytes, 21);
    const std::vector<Bytes> others = {PatternAudio(8000 * kFrameBytes, 22),
                                       PatternAudio(5600 * kFrameBytes, 23)};
    const Bytes appended = Concat(others[0], others[1]);
    const std::vector<std::string> inputs = {dir_.File("first.wav"), dir_.File("second.wav"),
                                             dir_.File("third.wav")};
    const Bytes first = WaveBuilder().Fmt(kFormat).Chunk("LIST", Bytes(26, 'n')).Data(own).Build();
    std::map<std::string, Image> initial = {{inputs[0], {true, first}}};
    WriteFile(inputs[0], first);
    for (size_t i = 1; i < inputs.size(); ++i) {
        initial[inputs[i]] = {true, CanonicalWave(kFormat, others[i - 1])};
        WriteFile(inputs[i], initial[inputs[i]].bytes);
    }

    BstrArray names(inputs);
    Bstr output(inputs[0]);
    const std::vector<Event> events = RecordJob(object_.get(), [&] {
        const HRESULT hr = object_->InitMultiCombineWave(names.data(), 3, output.get());
        return SUCCEEDED(hr) ? object_->DoMultiCombine() : hr;
    });
    ASSERT_FALSE(HasFailure()) << ::testing::PrintToString(log_.Lines());
    ASSERT_EQ(Concat(own, appended), StrictAudio(ReadFile(inputs[0])));

    Roles roles;
    // Its own audio, then a whole-frame prefix of what was appended, the complete result
    // included.
    roles.right[inputs[0]] = [&](const std::optional<Bytes>& read) {
        return read && read->size() >= own.size() && read->size() <= own.size() + appended.size() &&
               read->size() % kFrameBytes == 0 && Slice(*read, 0, own.size()) == own &&
               Slice(*read, own.size(), read->size() - own.size()) ==
                   Slice(appended, 0, read->size() - own.size());
    };
    for (size_t i = 1; i < inputs.size(); ++i) {
        roles.right[inputs[i]] = [&, i](const std::optional<Bytes>& read) {
            return read == others[i - 1];
        };
    }
    roles.accept = [&](const std::map<std::string, std::optional<Bytes>>& readings) {
        for (const auto& [path, read] : readings) {
            if (!roles.right.at(path)(read)) {
                return false;
            }
        }
        return true;
    };
    const Tally tally = CheckStates("in-place combine", initial, events, roles);
    EXPECT_GT(tally.states, events.size());
    EXPECT_EQ(0u, tally.violations);
}

}  // namespace
}  // namespace clipwerk::test
