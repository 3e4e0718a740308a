// A divide on its worker while the client goes on calling: starts and preparations refused
// while it runs, the outcome recorded before the job reads as ended, polling and stopping
// from the client's thread, and the object released during the job.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/volume.h"
#include "server/module_lock.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

constexpr uint32_t kTenSecondBytes = 1764000;

// A gate the worker waits at until the client opens it.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void WaitOpen() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return open_; });
    }
    void Reach() {
        std::lock_guard<std::mutex> guard(lock_);
        reached_ = true;
        changed_.notify_all();
    }
    void WaitReached() {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return reached_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    bool reached_ = false;
};

// Plenty of room; the first query of the copy (the second of the job) waits at the gate.
class GatedVolume {
public:
    explicit GatedVolume(Gate* gate) {
        platform::SetVolumeSpaceHook(
            [this, gate](const std::string&, platform::VolumeSpace* space) {
                space->availableToUser = space->total = space->free = uint64_t{100000} << 20;
                if (gate != nullptr && ++calls_ == 2) {
                    gate->Reach();
                    gate->WaitOpen();
                }
                return true;
            });
    }
    ~GatedVolume() { platform::SetVolumeSpaceHook(nullptr); }

private:
    std::atomic<int> calls_{0};
};

struct Scene {
    TempDir dir;
    LogCapture log{dir};
    std::string source = dir.File("source.wav");

    Scene() {
        WriteFile(source, CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(kTenSecondBytes)));
    }
    std::vector<std::string> Outputs(const std::string& stem) const {
        return {dir.File(stem + "1.wav"), dir.File(stem + "2.wav"), dir.File(stem + "3.wav")};
    }
    HRESULT Prepare(IClipwerk* object, const std::vector<std::string>& outputs,
                    std::vector<ULONG> lengths = {3000, 3000, 3000}) const {
        BstrArray names(outputs);
        Bstr in(source);
        return object->InitMultiDivideWave(in.get(), names.size(), names.data(), lengths.data());
    }
};

Posted Done(LPARAM turn) { return {kFileDoneMessage, NOTIFY_FILE_DONE, turn}; }

TEST(DivideWhileRunning, StartAndPreparationAreRefusedUntilTheJobEnds) {
    Scene scene;
    Gate gate;
    GatedVolume volume(&gate);
    ObjectRef object;
    ClientWindow window;
    window.Attach(object.get());
    ASSERT_EQ(S_OK, scene.Prepare(object.get(), scene.Outputs("out")));
    ASSERT_EQ(S_OK, object->DoMultiDivide());
    gate.WaitReached();

    EXPECT_EQ(CLIPWERK_E_BUSY, object->DoMultiDivide());
    EXPECT_EQ(CLIPWERK_E_BUSY, scene.Prepare(object.get(), scene.Outputs("other")));
    USHORT percent = 100;
    EXPECT_EQ(S_OK, object->GetCurrentProgress(&percent));
    EXPECT_EQ(0, percent);
    gate.Open();

    EXPECT_EQ(S_FALSE, WaitForJob(object.get()));
    EXPECT_EQ((std::vector<Posted>{Done(1), Done(2), Done(3)}), window.Drain());
    EXPECT_FALSE(FileExists(scene.dir.File("other1.wav")));
    // The job has released its plan: another start finds nothing to do.
    EXPECT_EQ(S_OK, object->DoMultiDivide());
    EXPECT_EQ(S_FALSE, WaitForJob(object.get()));
    EXPECT_TRUE(window.Drain().empty());
    EXPECT_TRUE(scene.log.Lines().empty()) << ::testing::PrintToString(scene.log.Lines());
}

TEST(DivideWhileRunning, StartWithoutAPlanTouchesNothing) {
    Scene scene;
    ObjectRef object;
    ClientWindow window;
    window.Attach(object.get());
    EXPECT_EQ(S_OK, object->DoMultiDivide());
    EXPECT_EQ(S_FALSE, WaitForJob(object.get()));
    EXPECT_TRUE(window.Drain().empty());
}

// A prepared combine has replaced the tables a divide would use: a divide start is refused
// and the combine is still there to run.
TEST(DivideWhileRunning, StartAfterACombinePreparationIsRefused) {
    Scene scene;
    GatedVolume volume(nullptr);
    ObjectRef object;
    ClientWindow window;
    window.Attach(object.get());
    const std::string second = scene.dir.File("second.wav");
    WriteFile(second, CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(17640)));
    const std::string combined = scene.dir.File("combined.wav");
    BstrArray inputs({scene.source, second});
    Bstr output(combined);
    ASSERT_EQ(S_OK, object->InitMultiCombineWave(inputs.data(), 2, output.get()));

    EXPECT_EQ(E_UNEXPECTED, object->DoMultiDivide());
    EXPECT_FALSE(FileExists(combined));
    EXPECT_TRUE(window.Drain().empty());
    USHORT percent = 0;
    EXPECT_EQ(S_FALSE, object->GetCurrentProgress(&percent));

    ASSERT_EQ(S_OK, object->DoMultiCombine());
    EXPECT_EQ(S_FALSE, WaitForJob(object.get()));
    EXPECT_EQ(44u + kTenSecondBytes + 17640, FileSize(combined));
}

// The event of a failed job may arrive before the job has ended, never before the failure
// can be read: the query never answers "ended well" on its arrival.
TEST(DivideWhileRunning, ProgressReadsRunningUntilTheOutcomeIsRecorded) {
    Scene scene;
    GatedVolume volume(nullptr);
    ObjectRef object;
    ClientWindow window;
    window.Attach(object.get());
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(S_OK, scene.Prepare(object.get(), scene.Outputs("out"), {0, 3000, 0}));
        ASSERT_EQ(S_OK, object->DoMultiDivide());
        Posted posted{};
        ASSERT_TRUE(window.Wait(&posted, 60000));
        EXPECT_EQ(static_cast<WPARAM>(NOTIFY_BAD_SEGMENT), posted.code);
        USHORT percent = 0;
        const HRESULT onArrival = object->GetCurrentProgress(&percent);
        EXPECT_TRUE(onArrival == S_OK || onArrival == E_FAIL) << onArrival;
        ASSERT_EQ(E_FAIL, WaitForJob(object.get()));
    }
}

// Each output the client was told of is complete; a stop leaves the files it announces.
void ExpectConsistent(const std::vector<Posted>& posted, const std::vector<std::string>& outputs) {
    size_t done = 0;
    while (done < posted.size() && posted[done] == Done(static_cast<LPARAM>(done + 1))) {
        ++done;
    }
    ASSERT_GE(done, 1u);
    if (done < posted.size()) {
        ASSERT_EQ(done + 1, posted.size());
        EXPECT_EQ((Posted{kEventMessage, NOTIFY_STOPPED, static_cast<LPARAM>(done + 1)}),
                  posted.back());
        EXPECT_EQ(0u, FileSize(outputs[done]));
    }
    for (size_t i = 0; i < done; ++i) {
        const Bytes file = ReadFile(outputs[i]);
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(file.size() - 44, GetU32(file, 40)) << outputs[i];
        EXPECT_EQ(file.size() - 8, GetU32(file, 4)) << outputs[i];
    }
}

TEST(DivideWhileRunning, ClientPollsAndStopsThroughoutTheJob) {
    Scene scene;
    GatedVolume volume(nullptr);
    ClientWindow window;
    for (int round = 0; round < 20; ++round) {
        const auto outputs = scene.Outputs("r" + std::to_string(round) + "-");
        ObjectRef fresh;  // the stop request of a round stays on its object
        window.Attach(fresh.get());
        ASSERT_EQ(S_OK, scene.Prepare(fresh.get(), outputs));
        ASSERT_EQ(S_OK, fresh->DoMultiDivide());
        std::vector<Posted> posted;
        USHORT percent = 0;
        HRESULT hr = S_OK;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
            hr = fresh->GetCurrentProgress(&percent);
            if (hr == S_OK) {
                EXPECT_EQ(0, percent);
            }
            Posted one{};
            if (window.Wait(&one, 0)) {
                posted.push_back(one);
                fresh->StopProcess();
            }
        }
        ASSERT_EQ(S_FALSE, hr);
        for (const Posted& late : window.Drain()) {
            posted.push_back(late);
        }
        ExpectConsistent(posted, outputs);
    }
}

// The worker holds its own reference: the client may let go while the job runs.
TEST(DivideWhileRunning, ObjectReleasedDuringTheJob) {
    Scene scene;
    Gate gate;
    GatedVolume volume(&gate);
    ClientWindow window;
    const long before = server::ModuleLockCount();
    IClipwerk* object = nullptr;
    ASSERT_EQ(S_OK, ClipwerkCreateObject(&object));
    window.Attach(object);
    const auto outputs = scene.Outputs("out");
    ASSERT_EQ(S_OK, scene.Prepare(object, outputs));
    ASSERT_EQ(S_OK, object->DoMultiDivide());
    gate.WaitReached();
    object->Release();
    gate.Open();

    std::vector<Posted> posted;
    Posted one{};
    while (posted.size() < 3 && window.Wait(&one, 60000)) {
        posted.push_back(one);
    }
    EXPECT_EQ((std::vector<Posted>{Done(1), Done(2), Done(3)}), posted);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (server::ModuleLockCount() != before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(before, server::ModuleLockCount());
    EXPECT_EQ(705644u, FileSize(outputs[2]));
}

}  // namespace
}  // namespace clipwerk::test
