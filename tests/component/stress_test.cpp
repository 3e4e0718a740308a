// Jobs on several objects at once while the client thread starts, stops, polls, changes the
// settings and releases objects. Every job must end, and every file that a job reported finished
// must be a WAVE file that an independent reader accepts, holding the audio it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/volume.h"
#include "server/module_lock.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using std::chrono::steady_clock;

enum class Kind { kDivide, kCombine };

struct JobRecipe {
    Kind kind;
    bool inPlace;
    PcmFormat format;
    bool factChunk;  // the source (or first input) has a fact chunk before its audio
};

// Offsets and lengths in bytes of the pieces a divide makes of `audio`.
struct Piece {
    size_t offset;
    size_t bytes;
};

std::vector<Piece> PlanPieces(const PcmFormat& format, size_t audioBytes,
                              const std::vector<ULONG>& lengths) {
    const size_t frameBytes = format.channels * 2u;
    std::vector<Piece> pieces;
    size_t start = 0;
    for (const ULONG ms : lengths) {
        size_t frames = size_t{ms} * format.sampleRate / 1000;
        frames = frames / format.blockAlign * format.blockAlign;
        pieces.push_back({start * frameBytes, frames * frameBytes});
        start += frames;
    }
    pieces.back().bytes = audioBytes / frameBytes * frameBytes - pieces.back().offset;
    return pieces;
}

bool IsPrefix(const Bytes& part, const Bytes& whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// One job in its own folder with its own client window, so that a released object's worker
// never meets the files of a later job.
struct Job {
    JobRecipe recipe;
    std::string dir;
    std::unique_ptr<ClientWindow> window = std::make_unique<ClientWindow>();
    std::vector<std::string> inputs;   // divide: the source; combine: the inputs in order
    std::vector<std::string> outputs;  // divide: the outputs; combine: the one output
    std::vector<Bytes> audio;          // each input's audio
    std::vector<ULONG> lengths;        // divide: the lengths in ms
    IClipwerk* object = nullptr;       // null once the test let go of it
    bool interrupted = false;          // a stop or a floor above the free space met the job
    bool restarted = false;            // a second start was accepted, so the result says little
    bool messagesMayBeLost = false;    // the window or the message table changed during the job
    bool ended = false;
    HRESULT result = S_OK;
    std::vector<Posted> posted;
};

class StressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Room on every volume, and a moment per copied chunk, so that the client's calls
        // land while the copies run.
        platform::SetVolumeSpaceHook([](const std::string&, platform::VolumeSpace* space) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            space->availableToUser = space->free = space->total = uint64_t{1} << 40;
            return true;
        });
        const ClientWindow gone;
        deadWindow_ = gone.hwnd();  // destroyed when this block ends
    }
    void TearDown() override { platform::SetVolumeSpaceHook(nullptr); }

    Job& Prepare(IClipwerk* object, const JobRecipe& recipe, uint32_t seed);
    void Verify(const Job& job, bool complete) const;

    TempDir dir_;
    LogCapture log_{dir_};
    HWND deadWindow_ = nullptr;
    std::deque<Job> jobs_;
};

IClipwerk* NewObject() {
    IClipwerk* object = nullptr;
    EXPECT_EQ(S_OK, ClipwerkCreateObject(&object));
    object->SetAutoStopDiskRemainSize(0);
    return object;
}

Bytes MakeWave(const PcmFormat& format, const Bytes& audio, bool factChunk) {
    if (!factChunk) {
        return CanonicalWave(format, audio);
    }
    return WaveBuilder()
        .Fmt(format)
        .Fact(static_cast<uint32_t>(audio.size() / format.blockAlign))
        .Data(audio)
        .Build();
}

Job& StressTest::Prepare(IClipwerk* object, const JobRecipe& recipe, uint32_t seed) {
    Job& job = jobs_.emplace_back();
    job.recipe = recipe;
    job.object = object;
    job.dir = dir_.File("job" + std::to_string(jobs_.size()));
    std::filesystem::create_directory(job.dir);
    const PcmFormat& format = recipe.format;
    // Eight seconds of audio and an incomplete frame at the end.
    const size_t audioBytes = format.blockAlign * format.sampleRate * 8 + format.blockAlign - 1;
    job.window->Attach(object);
    if (recipe.kind == Kind::kDivide) {
        job.inputs = {job.dir + "/source.wav"};
        job.audio = {PatternAudio(audioBytes, seed)};
        WriteFile(job.inputs[0], MakeWave(format, job.audio[0], recipe.factChunk));
        job.outputs = {recipe.inPlace ? job.inputs[0] : job.dir + "/p1.wav", job.dir + "/p2.wav",
                       job.dir + "/p3.wav"};
        job.lengths = {2500, 3000, 0};
        BstrArray names(job.outputs);
        Bstr source(job.inputs[0]);
        EXPECT_EQ(S_OK,
                  object->InitMultiDivideWave(source.get(), 3, names.data(), job.lengths.data()))
            << ::testing::PrintToString(log_.Lines());
        return job;
    }
    job.inputs = {job.dir + "/a.wav", job.dir + "/b.wav", job.dir + "/c.wav"};
    for (size_t i = 0; i < job.inputs.size(); ++i) {
        // Whole frames only: a combine copies each input's data chunk as it stands.
        job.audio.push_back(PatternAudio(audioBytes / 2 / format.blockAlign * format.blockAlign,
                                         seed + static_cast<uint32_t>(i)));
        WriteFile(job.inputs[i], MakeWave(format, job.audio[i], i == 0 && recipe.factChunk));
    }
    job.outputs = {recipe.inPlace ? job.inputs[0] : job.dir + "/joined.wav"};
    BstrArray inputs(job.inputs);
    Bstr output(job.outputs[0]);
    EXPECT_EQ(S_OK, object->InitMultiCombineWave(inputs.data(), inputs.size(), output.get()))
        << ::testing::PrintToString(log_.Lines());
    return job;
}

// The files a job reported finished, or for a combine its output, against the audio they must
// hold: all of it, or a beginning of it when the job was interrupted.
void StressTest::Verify(const Job& job, bool complete) const {
    SCOPED_TRACE(job.dir);
    if (job.recipe.kind == Kind::kCombine) {
        Bytes joined;
        for (const Bytes& audio : job.audio) {
            joined.insert(joined.end(), audio.begin(), audio.end());
        }
        const IndependentRead read = ReadIndependently(job.outputs[0]);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(IsPrefix(read.audio, joined)) << read.audio.size() << " of " << joined.size();
        if (complete) {
            EXPECT_EQ(joined.size(), read.audio.size());
        }
        return;
    }
    const std::vector<Piece> pieces =
        PlanPieces(job.recipe.format, job.audio[0].size(), job.lengths);
    const size_t n = job.outputs.size();
    LPARAM lastTurn = 0;
    size_t done = 0;
    for (const Posted& posted : job.posted) {
        if (posted.code != NOTIFY_FILE_DONE) {
            continue;
        }
        ++done;
        EXPECT_GT(posted.lParam, lastTurn) << "finished files out of turn";
        lastTurn = posted.lParam;
        ASSERT_GE(posted.lParam, 1);
        ASSERT_LE(static_cast<size_t>(posted.lParam), n);
        const size_t turn = static_cast<size_t>(posted.lParam);
        const size_t k = job.recipe.inPlace ? n - turn : turn - 1;
        const Bytes expected(job.audio[0].begin() + pieces[k].offset,
                             job.audio[0].begin() + pieces[k].offset + pieces[k].bytes);
        const IndependentRead read = ReadIndependently(job.outputs[k]);
        ASSERT_TRUE(read.ok) << job.outputs[k] << ": " << read.error;
        EXPECT_EQ(job.recipe.format.channels, read.channels);
        EXPECT_EQ(job.recipe.format.sampleRate, static_cast<uint32_t>(read.rate));
        if (job.interrupted) {
            EXPECT_TRUE(IsPrefix(read.audio, expected)) << job.outputs[k];
        } else {
            EXPECT_EQ(expected, read.audio) << job.outputs[k];
        }
    }
    if (complete && !job.messagesMayBeLost) {
        EXPECT_EQ(n, done) << ::testing::PrintToString(job.posted);
    }
}

// Waits until every object has been destroyed, which happens only once its worker has ended.
bool AllObjectsGone(double seconds) {
    const auto deadline = steady_clock::now() + std::chrono::duration<double>(seconds);
    while (server::ModuleLockCount() != 0 && steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return server::ModuleLockCount() == 0;
}

const JobRecipe kSpecs[] = {
    {Kind::kDivide, false, PcmFormat::Mono(8000), false},
    {Kind::kDivide, true, PcmFormat::Stereo44k(), true},
    {Kind::kCombine, false, PcmFormat::Stereo44k(), false},
    {Kind::kCombine, true, PcmFormat::Mono(11025), true},
    {Kind::kDivide, true, PcmFormat::Mono(22050), false},
    {Kind::kCombine, true, PcmFormat::Stereo44k(), false},
};

HRESULT Start(const Job& job, IClipwerk* object) {
    return job.recipe.kind == Kind::kDivide ? object->DoMultiDivide() : object->DoMultiCombine();
}

// Jobs whose objects are released right after the start still run to their end, and their
// files are complete.
TEST_F(StressTest, ReleasedObjectsFinishTheirJobs) {
    for (size_t i = 0; i < std::size(kSpecs); ++i) {
        IClipwerk* object = NewObject();
        Job& job = Prepare(object, kSpecs[i], static_cast<uint32_t>(i + 1));
        ASSERT_EQ(S_OK, Start(job, object));
        object->Release();
        job.object = nullptr;
    }
    ASSERT_TRUE(AllObjectsGone(120)) << "a job did not end";
    for (Job& job : jobs_) {
        job.posted = job.window->Drain();
        Verify(job, true);
    }
    EXPECT_TRUE(log_.Lines().empty()) << ::testing::PrintToString(log_.Lines());
}

// The client's side of the soak: one object per slot, a job at a time on it.
struct Slot {
    IClipwerk* object = nullptr;
    Job* job = nullptr;
    int started = 0;
    uint16_t tableSize = 2;
};

class Client {
public:
    Client(std::mt19937& random, HWND deadWindow) : random_(random), deadWindow_(deadWindow) {}

    // One call from the client thread on a running job's object, chosen at random.
    void Act(Slot& slot) {
        Job& job = *slot.job;
        IClipwerk* object = slot.object;
        const unsigned roll = random_() % 100;
        if (roll < 3) {
            EXPECT_EQ(S_OK, object->StopProcess());
            job.interrupted = true;
        } else if (roll < 5) {
            // A floor above any free space: the running copy stops itself and fails.
            SetFloor(object, 0xFFFFFFFFu);
            job.interrupted = true;
        } else if (roll < 12) {
            SetFloor(object, random_() % 100);
        } else if (roll < 22) {
            slot.tableSize = static_cast<uint16_t>(random_() % 4);
            EXPECT_EQ(S_OK, object->SetMessageSize(slot.tableSize));
            job.messagesMayBeLost = true;
            if (random_() % 2 == 0) {
                SetId(slot, MSGIDX_FILE_DONE, kFileDoneMessage);
                SetId(slot, MSGIDX_EVENT, kEventMessage);
            }
        } else if (roll < 30) {
            SetId(slot, static_cast<int>(random_() % 5) - 1, 0x8000u + random_() % 16);
        } else if (roll < 38) {
            const HWND choices[] = {job.window->hwnd(), nullptr, deadWindow_};
            EXPECT_EQ(S_OK, object->SetClientHwnd(choices[random_() % 3]));
            job.messagesMayBeLost = true;
        } else if (roll < 41) {
            // A second start must not run a second worker on the job; once the job has ended
            // it runs an empty one, whose outcome replaces the job's.
            const HRESULT hr = Start(job, object);
            EXPECT_TRUE(hr == CLIPWERK_E_BUSY || hr == S_OK) << std::hex << hr;
            job.restarted = job.restarted || hr == S_OK;
        } else if (roll < 43) {
            object->Release();
            job.object = nullptr;
            slot.object = NewObject();
            slot.job = nullptr;
        }
    }

private:
    void SetFloor(IClipwerk* object, ULONG floor) {
        EXPECT_EQ(S_OK, object->SetAutoStopDiskRemainSize(floor));
        ULONG read = 0;
        EXPECT_EQ(S_OK, object->GetAutoStopRemainSize(&read));
        EXPECT_EQ(floor, read);
    }

    void SetId(const Slot& slot, int index, UINT message) {
        const bool inTable = index >= 0 && index < int{slot.tableSize};
        EXPECT_EQ(inTable ? S_OK : E_FAIL, slot.object->SetMessageId(index, message)) << index;
    }

    std::mt19937& random_;
    HWND deadWindow_;
};

TEST_F(StressTest, ClientCallsWhileJobsRunOnSeveralObjects) {
    constexpr int kSlots = 4;
    constexpr int kJobsPerSlot = 6;
    std::mt19937 random(20261222);
    Client client(random, deadWindow_);
    std::vector<Slot> slots(kSlots);
    for (Slot& slot : slots) {
        slot.object = NewObject();
    }
    uint32_t seed = 100;
    const auto deadline = steady_clock::now() + std::chrono::seconds(240);
    auto working = [&] {
        return std::any_of(slots.begin(), slots.end(), [](const Slot& s) {
            return s.job != nullptr || s.started < kJobsPerSlot;
        });
    };
    while (working() && steady_clock::now() < deadline) {
        for (Slot& slot : slots) {
            if (slot.job == nullptr) {
                if (slot.started < kJobsPerSlot) {
                    slot.job = &Prepare(slot.object, kSpecs[random() % std::size(kSpecs)], seed++);
                    slot.tableSize = 2;
                    ++slot.started;
                    ASSERT_EQ(S_OK, Start(*slot.job, slot.object));
                }
                continue;
            }
            client.Act(slot);
            if (slot.job == nullptr) {
                continue;  // released while it runs
            }
            USHORT percent = 0;
            const HRESULT hr = slot.object->GetCurrentProgress(&percent);
            EXPECT_TRUE(hr == S_OK || hr == S_FALSE || hr == E_FAIL) << std::hex << hr;
            EXPECT_LE(percent, 100);
            if (hr == S_OK) {
                continue;
            }
            Job& job = *slot.job;
            job.ended = true;
            job.result = hr;
            slot.job = nullptr;
            if (job.interrupted) {
                // The stop request outlives the job: a fresh object for the next one.
                slot.object->Release();
                slot.object = NewObject();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(working()) << "jobs still running after four minutes";
    for (Slot& slot : slots) {
        slot.object->Release();
    }
    ASSERT_TRUE(AllObjectsGone(120)) << "a job did not end";
    size_t released = 0;
    for (Job& job : jobs_) {
        released += job.ended ? 0 : 1;
        job.posted = job.window->Drain();
        Verify(job, job.ended && job.result == S_FALSE && !job.interrupted && !job.restarted);
    }
    RecordProperty("jobs", static_cast<int>(jobs_.size()));
    RecordProperty("released", static_cast<int>(released));
}

}  // namespace
}  // namespace clipwerk::test
