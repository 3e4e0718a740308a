// Real full disks: a small volume of the test's own (see small_volume.h) fills up before or while
// a job runs. Whatever happens, the source's audio is whole and every output reported
// finished is a valid file.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/small_volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Runs divide and combine jobs whose outputs lie on a small mounted volume and checks that a
// failed job leaves its sources and inputs byte for byte as they were. The fixture's Divide and
// Combine prepare a job, call a hook that fills the volume, start the job, wait for it and hand
// back the results and the posted messages. The hook has to run between preparation and start: the
// preparation checks the room itself, so a volume filled earlier could refuse the job before any
// copy. The last test takes that path on purpose.
const PcmFormat kFormat = PcmFormat::Stereo44k();

struct Job {
    HRESULT prepared;
    HRESULT ended;
    std::vector<Posted> posted;
};

class DiskFull : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test bodies from running; otherwise their check that the volume
        // is mounted would fail on a machine that has none.
        if (!SmallVolumesAvailable()) {
            GTEST_SKIP() << "the disk-full tests need small volumes of their own (root on Linux, "
                            "the drives that scripts/test-windows maps on Windows); skipped";
        }
    }

    Job Divide(
        const std::string& source, const std::vector<std::string>& outputs, ULONG floor,
        const std::function<void()>& beforeStart = [] {}) {
        ObjectRef object;
        ClientWindow window;
        window.Attach(object.get());
        object->SetAutoStopDiskRemainSize(floor);
        BstrArray names(outputs);
        // Milliseconds for each output: 5000 at 176,400 bytes a second makes 882,000 bytes of
        // audio.
        std::vector<ULONG> lengths(outputs.size(), 5000);
        Bstr sourceName(source);
        Job job{object->InitMultiDivideWave(sourceName.get(), names.size(), names.data(),
                                            lengths.data()),
                E_FAIL,
                {}};
        if (job.prepared == S_OK) {
            beforeStart();
            EXPECT_EQ(S_OK, object->DoMultiDivide());
        }
        job.ended = WaitForJob(object.get());
        job.posted = window.Drain();
        return job;
    }

    Job Combine(const std::vector<std::string>& inputs, const std::string& output, ULONG floor,
                const std::function<void()>& beforeStart) {
        ObjectRef object;
        ClientWindow window;
        window.Attach(object.get());
        object->SetAutoStopDiskRemainSize(floor);
        BstrArray names(inputs);
        Bstr outputName(output);
        Job job{
            object->InitMultiCombineWave(names.data(), names.size(), outputName.get()), E_FAIL, {}};
        if (job.prepared == S_OK) {
            beforeStart();
            EXPECT_EQ(S_OK, object->DoMultiCombine());
        }
        job.ended = WaitForJob(object.get());
        job.posted = window.Drain();
        return job;
    }

    // Every output reported finished holds the audio of its piece.
    static void ExpectFinishedValid(const Job& job, const std::vector<std::string>& outputs,
                                    const Bytes& audio, size_t pieceBytes) {
        for (const Posted& post : job.posted) {
            if (post.code != NOTIFY_FILE_DONE) {
                continue;
            }
            // The posted turn counts from 1, so turn 2 is outputs[1] and the audio from 882,000
            // on. This holds for a divide into new files only; in place the last piece is made
            // first, and turns follow the order of making.
            const size_t k = static_cast<size_t>(post.lParam) - 1;
            const IndependentRead read = ReadIndependently(outputs[k]);
            ASSERT_TRUE(read.ok) << read.error;
            const size_t begin = k * pieceBytes;
            const size_t end = std::min(audio.size(), begin + pieceBytes);
            EXPECT_EQ(Bytes(audio.begin() + begin, audio.begin() + end), read.audio);
        }
    }
};

// A combine reports a copy error with 0, where a divide gives the turn of the piece.
const Posted kCopyError = {kEventMessage, NOTIFY_COPY_ERROR, 0};

TEST_F(DiskFull, DivideWithFloorZeroFailsWhenTheDiskFillsAndKeepsTheSource) {
    TempDir dir;
    LogCapture log(dir);
    SmallVolume volume(dir, 8);
    ASSERT_TRUE(volume.mounted());
    const Bytes audio = PatternAudio(176400 * 15);  // 2.5 MB, three pieces of 5 s
    const Bytes original = CanonicalWave(kFormat, audio);
    const std::string source = dir.File("source.wav");
    WriteFile(source, original);
    const std::vector<std::string> outputs = {volume.File("a.wav"), volume.File("b.wav"),
                                              volume.File("c.wav")};
    // A floor of 0 switches off the stop for low free space, so the write itself meets the full
    // disk.
    const Job job = Divide(source, outputs, 0, [&] { volume.FillLeaving(1200); });
    ASSERT_EQ(S_OK, job.prepared);
    EXPECT_EQ(E_FAIL, job.ended);
    ASSERT_FALSE(job.posted.empty());
    EXPECT_EQ(kEventMessage, job.posted.back().message);
    EXPECT_EQ(original, ReadFile(source));
    ExpectFinishedValid(job, outputs, audio, 176400 * 5);
    bool writeLine = false;
    for (const std::string& line : log.Lines()) {
        // rfind with position 0 is a prefix test. The whole log is searched because the line of
        // the failing copy is followed by one from its caller.
        writeLine = writeLine || line.rfind("CClipwerk::CopyAudioData() is failed by WriteFile() " +
                                                std::to_string(kDiskFullCode),
                                            0) == 0;
    }
    EXPECT_TRUE(writeLine) << ::testing::PrintToString(log.Lines());
}

TEST_F(DiskFull, InPlaceDivideOnAFullingVolumeLeavesTheSourceWhole) {
    TempDir dir;
    LogCapture log(dir);
    SmallVolume volume(dir, 8);
    ASSERT_TRUE(volume.mounted());
    const Bytes original = CanonicalWave(kFormat, PatternAudio(176400 * 15));
    const std::string source = volume.File("source.wav");
    WriteFile(source, original);
    // The source is also the first output. Its cut comes after the other pieces are copied, so a
    // copy that fails on the full volume must leave it uncut.
    const Job job = Divide(source, {source, volume.File("b.wav"), volume.File("c.wav")}, 0,
                           [&] { volume.FillLeaving(600); });
    ASSERT_EQ(S_OK, job.prepared);
    EXPECT_EQ(E_FAIL, job.ended);
    EXPECT_EQ(original, ReadFile(source));
}

TEST_F(DiskFull, CombineWithFloorZeroFailsWhenTheDiskFillsAndKeepsTheInputs) {
    TempDir dir;
    LogCapture log(dir);
    SmallVolume volume(dir, 8);
    ASSERT_TRUE(volume.mounted());
    std::vector<std::string> inputs;
    std::vector<Bytes> originals;
    for (int i = 0; i < 3; ++i) {
        originals.push_back(CanonicalWave(kFormat, PatternAudio(176400 * 5, i + 1)));
        inputs.push_back(dir.File("in" + std::to_string(i) + ".wav"));
        WriteFile(inputs.back(), originals.back());
    }
    // The inputs lie outside the volume; only the joined file with its 2,646,000 bytes of audio
    // has to fit, and the fill leaves too little for it.
    const Job job = Combine(inputs, volume.File("out.wav"), 0, [&] { volume.FillLeaving(1500); });
    ASSERT_EQ(S_OK, job.prepared);
    EXPECT_EQ(E_FAIL, job.ended);
    EXPECT_EQ(std::vector<Posted>{kCopyError}, job.posted);
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(originals[i], ReadFile(inputs[i]));
    }
}

TEST_F(DiskFull, SpaceFallingUnderTheFloorStopsTheJobBeforeWriting) {
    TempDir dir;
    LogCapture log(dir);
    SmallVolume volume(dir, 8);
    ASSERT_TRUE(volume.mounted());
    const Bytes original = CanonicalWave(kFormat, PatternAudio(176400 * 15));
    const std::string source = dir.File("source.wav");
    WriteFile(source, original);
    const std::vector<std::string> outputs = {volume.File("a.wav"), volume.File("b.wav")};
    // The empty volume of 8 satisfies the preparation, then the fill takes the room under the
    // floor of 4.
    const Job job = Divide(source, outputs, 4, [&] { volume.FillLeaving(2048); });
    ASSERT_EQ(S_OK, job.prepared);
    EXPECT_EQ(E_FAIL, job.ended);
    EXPECT_EQ((std::vector<Posted>{{kEventMessage, NOTIFY_COPY_ERROR, 1}}), job.posted);
    // The 44 bytes are the header, written when the output is made; the floor is checked before
    // the first audio.
    EXPECT_EQ(44u, FileSize(outputs[0])) << "audio was written under the floor";
    EXPECT_EQ(original, ReadFile(source));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // The number between the two parts is the free space measured, which depends on the volume, so
    // only the ends are compared.
    EXPECT_TRUE(
        lines[0].starts_with("CClipwerk::CopyAudioData() is failed by HardDiskRemain shortage ") &&
        lines[0].ends_with("/4"))
        << lines[0];
}

TEST_F(DiskFull, PreparationIsRefusedWithoutRoom) {
    TempDir dir;
    LogCapture log(dir);
    SmallVolume volume(dir, 2);
    ASSERT_TRUE(volume.mounted());
    const Bytes original = CanonicalWave(kFormat, PatternAudio(176400 * 15));
    const std::string source = dir.File("source.wav");
    WriteFile(source, original);
    // No hook is given: the preparation fails, so the job is not started. The audio is 2,646,000
    // bytes, about 2.5 MB, more than a volume of 2 can hold.
    const Job job = Divide(source, {volume.File("a.wav"), volume.File("b.wav")}, 0);
    EXPECT_EQ(E_FAIL, job.prepared);
    EXPECT_FALSE(FileExists(volume.File("a.wav")));
    // 661500 equals the frames of the source, 2,646,000 bytes at 4 bytes a frame.
    EXPECT_EQ((std::vector<std::string>{"CClipwerk::InitMultiDivideWave() is failed by InvalidSize "
                                        "661500 and HardDiskRemain shortage 3/2"}),
              log.Lines());
    EXPECT_EQ(original, ReadFile(source));
}

}  // namespace
}  // namespace clipwerk::test
