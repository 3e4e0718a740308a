// The command killed (SIGKILL) at points spread over an in-place divide and an in-place combine
// of a source of some tens of MB. Whatever the point, no audio is lost: every byte of the
// original audio is still in the source or in finished pieces, and every file that is complete
// reads right with Python's wave module. The divide's source never needs a repair: it reads as
// the whole original or as exactly its first piece. A piece being written when the command died,
// and the combine's first input, read right after `clipwerk repair --yes`.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

constexpr uint32_t kFrameBytes = 4;  // 16-bit stereo
// Under a sanitizer the command runs many times slower, so the source is a sixth as long there.
constexpr bool kSanitized = sizeof(CLIPWERK_SANITIZE_FLAGS) > 1;
constexpr uint64_t kPieceFrames = (kSanitized ? 10ull : 60ull) * 44100;
constexpr uint64_t kSourceFrames = 3 * kPieceFrames;  // 31.75 MB of audio, 5.3 MB sanitized
// Every command started under a sanitizer costs a second or two, so fewer kill points there.
constexpr int kKillPoints = kSanitized ? 4 : 12;
constexpr const char* kPieceLengths = kSanitized ? "10000,10000" : "60000,60000";

uint64_t SizeOf(const std::string& path) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

bool Equal(const Bytes& file, size_t at, const Bytes& audio, size_t from, size_t count) {
    return file.size() >= at + count && audio.size() >= from + count &&
           std::equal(audio.begin() + static_cast<long>(from),
                      audio.begin() + static_cast<long>(from + count),
                      file.begin() + static_cast<long>(at));
}

class Crash : public ::testing::Test {
protected:
    Crash() { options_.workDir = dir_.path(); }

    // Starts the command and kills it as soon as `due` says so. True when it was killed; false
    // when the job finished first.
    bool RunAndKill(const std::vector<std::string>& args, const std::function<bool()>& due) {
        const int pid = StartCommand(args, options_);
        bool killed = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        for (;;) {
            siginfo_t info{};
            // Looked at without reaping it, so that FinishCommand collects it afterwards.
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                break;
            }
            if (due() || std::chrono::steady_clock::now() > giveUp) {
                killed = ::kill(pid, SIGKILL) == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const CommandResult result = FinishCommand(pid, options_);
        return killed && result.status == 128 + SIGKILL;
    }

    // The file holds `audio` as Python reads it.
    void ExpectPythonReads(const std::string& path, const Bytes& audio, size_t from, size_t count) {
        SCOPED_TRACE(path);
        const IndependentRead read = ReadIndependently(path);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(2, read.channels);
        ASSERT_EQ(count, read.audio.size());
        EXPECT_TRUE(Equal(read.audio, 0, audio, from, count));
    }

    // The file holds `audio` as the library and Python read it.
    void ExpectReads(const std::string& path, const Bytes& audio, size_t from, size_t count) {
        ExpectPythonReads(path, audio, from, count);
        const CommandResult info = RunCommand({"info", path}, options_);
        EXPECT_EQ(0, info.status) << path << ": " << info.out << info.err;
    }

    // Repairs a file left behind and checks that it then holds the whole frames written.
    void RepairAndExpect(const std::string& path, const Bytes& audio, size_t from) {
        const CommandResult result = RunCommand({"repair", path, "--yes"}, options_);
        ASSERT_EQ(0, result.status) << result.out << result.err;
        const IndependentRead read = ReadIndependently(path);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(Equal(read.audio, 0, audio, from, read.audio.size()));
        EXPECT_EQ(0u, read.audio.size() % kFrameBytes);
        ++repaired_;
    }

    TempDir dir_;
    CommandOptions options_;
    int repaired_ = 0;
};

// Divide in place into three pieces: pieces 2 and 1 are written and flushed first, then the
// source's data size and its RIFF size are patched, each flushed, and last the source is cut
// behind piece 0.
class CrashDivide : public Crash {
protected:
    CrashDivide() : audio_(PatternAudio(kSourceFrames * kFrameBytes, 11)) {
        original_ = CanonicalWave(PcmFormat::Stereo44k(), audio_);
    }

    std::string Source() const { return dir_.File("source.wav"); }
    std::string Piece(int k) const { return dir_.File("piece" + std::to_string(k) + ".wav"); }
    uint64_t PieceBytes(int k) const {
        return (k < 2 ? kPieceFrames : kSourceFrames - 2 * kPieceFrames) * kFrameBytes;
    }
    uint64_t Written() const { return SizeOf(Piece(1)) + SizeOf(Piece(2)); }

    // The source's data size as it is on disk now.
    uint32_t DataSizeOnDisk() const {
        std::ifstream in(Source(), std::ios::binary);
        uint8_t field[4] = {};
        in.seekg(40);
        in.read(reinterpret_cast<char*>(field), sizeof field);
        return field[0] | (field[1] << 8) | (field[2] << 16) | (uint32_t{field[3]} << 24);
    }

    // Kill point i of n: the share i / (n - 3) of the pieces' bytes written; the last two as
    // soon as the source's data size changes (its first patch) and as soon as its length does
    // (the cut).
    std::function<bool()> Due(int point) const {
        if (point == kKillPoints - 2) {
            const uint32_t whole = GetU32(original_, 40);
            return [this, whole] { return DataSizeOnDisk() != whole; };
        }
        if (point == kKillPoints - 1) {
            const uint64_t whole = original_.size();
            return [this, whole] { return SizeOf(Source()) != whole; };
        }
        const uint64_t total = 88 + PieceBytes(1) + PieceBytes(2);
        const uint64_t threshold = total * point / (kKillPoints - 3);
        return [this, threshold] { return Written() >= threshold; };
    }

    void Check() {
        const Bytes source = ReadFile(Source());
        const size_t piece0 = PieceBytes(0);
        // The first piece's audio, and the header but for its two sizes, are always there.
        ASSERT_GE(source.size(), 44 + piece0);
        EXPECT_TRUE(Equal(source, 44, audio_, 0, piece0));
        EXPECT_TRUE(std::equal(original_.begin() + 8, original_.begin() + 40, source.begin() + 8));
        if (source == original_) {
            ++whole_;
            CheckFinishedPieces();
            return;
        }
        // The source has begun to keep only its first piece: the other pieces were finished
        // and on the disk before, and its data size was patched first.
        for (int k = 1; k <= 2; ++k) {
            ExpectReads(Piece(k), audio_, k * kPieceFrames * kFrameBytes, PieceBytes(k));
        }
        EXPECT_EQ(piece0, GetU32(source, 40));
        if (source.size() == 44 + piece0) {
            ++cut_;
            EXPECT_EQ(36 + piece0, GetU32(source, 4));
            ExpectReads(Source(), audio_, 0, piece0);
            return;
        }
        // Patched but not yet cut: the rest of the audio still lies behind the first piece's
        // data chunk, and a reader reads the first piece. `clipwerk info` refuses such a file
        // (bytes behind the audio that no size counts) until the cut a moment later.
        ASSERT_EQ(original_.size(), source.size());
        ++patched_;
        ExpectPythonReads(Source(), audio_, 0, piece0);
    }

    // With the source whole, a piece is either complete and right, or a partial copy whose
    // header counts the audio planned for it (or, stopped, what it holds): its audio so far
    // must still be right after a repair.
    void CheckFinishedPieces() {
        for (int k = 1; k <= 2; ++k) {
            const std::string path = Piece(k);
            const uint64_t from = k * kPieceFrames * kFrameBytes;
            if (SizeOf(path) <= 44) {
                continue;
            }
            const Bytes piece = ReadFile(path);
            if (GetU32(piece, 40) == PieceBytes(k) && piece.size() == 44 + PieceBytes(k)) {
                ExpectReads(path, audio_, from, PieceBytes(k));
            } else {
                EXPECT_TRUE(Equal(piece, 44, audio_, from, piece.size() - 44));
                RepairAndExpect(path, audio_, from);
            }
        }
    }

    Bytes audio_;
    Bytes original_;
    int whole_ = 0;
    int patched_ = 0;
    int cut_ = 0;
};

TEST_F(CrashDivide, KilledAnywhereLosesNoAudio) {
    int killed = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        WriteFile(Source(), original_);
        std::filesystem::remove(Piece(1));
        std::filesystem::remove(Piece(2));
        killed += RunAndKill({"divide", "source.wav", "-l", kPieceLengths, "source.wav",
                              "piece1.wav", "piece2.wav", "-q", "--floor", "0"},
                             Due(point));
        Check();
        if (HasFatalFailure()) {
            return;
        }
    }
    RecordProperty("killed", killed);
    std::printf(
        "divide: %d kill points, %d killed mid-job: source whole %d, patched %d, cut %d,"
        " pieces repaired %d; nothing lost\n",
        kKillPoints, killed, whole_, patched_, cut_, repaired_);
}

// Combine in place: the second input's audio is appended behind the first's, whose header (with
// a LIST chunk, so its audio begins at 78) has its two sizes patched at the end.
class CrashCombine : public Crash {
protected:
    CrashCombine()
        : first_(PatternAudio(kSourceFrames * kFrameBytes, 21)),
          second_(PatternAudio(kPieceFrames * kFrameBytes, 22)) {
        target_ = WaveBuilder()
                      .Fmt(PcmFormat::Stereo44k())
                      .Chunk("LIST", Bytes(26, 'n'))
                      .Data(first_)
                      .Build();
        other_ = CanonicalWave(PcmFormat::Stereo44k(), second_);
    }

    static constexpr size_t kDataPos = 78;
    std::string Target() const { return dir_.File("target.wav"); }

    std::function<bool()> Due(int point) const {
        const uint64_t start = target_.size();
        const uint64_t threshold = start + second_.size() * point / (kKillPoints - 1);
        return [this, threshold] { return SizeOf(Target()) >= threshold; };
    }

    void Check() {
        EXPECT_EQ(other_, ReadFile(dir_.File("other.wav")));
        const Bytes target = ReadFile(Target());
        ASSERT_GE(target.size(), target_.size());
        // The first input's header but for its two sizes, and its audio, are always there;
        // what was appended is the start of the second input's audio.
        EXPECT_TRUE(
            std::equal(target_.begin() + 8, target_.begin() + kDataPos - 4, target.begin() + 8));
        EXPECT_TRUE(Equal(target, kDataPos, first_, 0, first_.size()));
        const size_t appended = target.size() - target_.size();
        EXPECT_TRUE(Equal(target, kDataPos + first_.size(), second_, 0, appended));
        const uint32_t total = static_cast<uint32_t>(first_.size() + second_.size());
        if (GetU32(target, kDataPos - 4) == total && GetU32(target, 4) == target.size() - 8) {
            ++finished_;
            Bytes both = first_;
            both.insert(both.end(), second_.begin(), second_.end());
            ExpectReads(Target(), both, 0, both.size());
        } else if (appended == 0) {
            ++untouched_;
            EXPECT_EQ(target_, target);
        } else {
            Bytes both = first_;
            both.insert(both.end(), second_.begin(), second_.begin() + static_cast<long>(appended));
            RepairAndExpect(Target(), both, 0);
        }
    }

    Bytes first_;
    Bytes second_;
    Bytes target_;
    Bytes other_;
    int finished_ = 0;
    int untouched_ = 0;
};

TEST_F(CrashCombine, KilledAnywhereLosesNoAudio) {
    int killed = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        WriteFile(Target(), target_);
        WriteFile(dir_.File("other.wav"), other_);
        killed += RunAndKill(
            {"combine", "-o", "target.wav", "target.wav", "other.wav", "-q", "--floor", "0"},
            Due(point));
        Check();
        if (HasFatalFailure()) {
            return;
        }
    }
    RecordProperty("killed", killed);
    std::printf(
        "combine: %d kill points, %d killed mid-job: untouched %d, finished %d, "
        "repaired %d; nothing lost\n",
        kKillPoints, killed, untouched_, finished_, repaired_);
}

// Combine in place onto a first input whose LIST chunk of tags follows its audio: the appended
// audio is written over the tags from its first byte on. Killed before its sizes are patched,
// the first input reads as its own audio and `repair --yes` cuts off what lies behind its RIFF
// chunk, leaving its old length, header and audio; the bytes where the tags were are the tags'
// or the appended audio's, as the README says.
class CrashCombineTagsBehind : public CrashCombine {
protected:
    CrashCombineTagsBehind() {
        target_ = WaveBuilder()
                      .Fmt(PcmFormat::Stereo44k())
                      .Data(first_)
                      .Chunk("LIST", Bytes(kTagBytes, 't'))
                      .Build();
    }

    static constexpr size_t kTagBytes = 4090;
    static constexpr size_t kAudioAt = 44;

    void CheckTags() {
        EXPECT_EQ(other_, ReadFile(dir_.File("other.wav")));
        Bytes target = ReadFile(Target());
        const size_t keptEnd = kAudioAt + first_.size();
        ASSERT_GE(target.size(), target_.size());
        EXPECT_TRUE(
            std::equal(target_.begin() + 8, target_.begin() + kAudioAt - 4, target.begin() + 8));
        EXPECT_TRUE(Equal(target, kAudioAt, first_, 0, first_.size()));
        const uint32_t total = static_cast<uint32_t>(first_.size() + second_.size());
        if (GetU32(target, kAudioAt - 4) == total) {
            ++finished_;
            Bytes both = first_;
            both.insert(both.end(), second_.begin(), second_.end());
            ExpectReads(Target(), both, 0, both.size());
            return;
        }
        ASSERT_EQ(first_.size(), GetU32(target, kAudioAt - 4));
        ExpectPythonReads(Target(), first_, 0, first_.size());
        if (GetU32(target, 4) != GetU32(target_, 4)) {
            ++patched_;  // the RIFF size patched: the appended audio inside it, uncounted
            ExpectReads(Target(), first_, 0, first_.size());
            return;
        }
        if (target.size() > target_.size()) {
            const CommandResult result = RunCommand({"repair", Target(), "--yes"}, options_);
            ASSERT_EQ(0, result.status) << result.out << result.err;
            target = ReadFile(Target());
            ASSERT_EQ(target_.size(), target.size()) << "repair did not cut at its RIFF chunk";
            ++repaired_;
        }
        ExpectReads(Target(), first_, 0, first_.size());
        bool tagsKept = true;
        for (size_t i = keptEnd; i < target_.size(); ++i) {
            ASSERT_TRUE(target[i] == target_[i] || target[i] == second_[i - keptEnd]) << i;
            tagsKept = tagsKept && target[i] == target_[i];
        }
        ++(tagsKept ? tagsKept_ : tagsOverwritten_);
    }

    int patched_ = 0;
    int tagsKept_ = 0;
    int tagsOverwritten_ = 0;
};

TEST_F(CrashCombineTagsBehind, KilledAnywhereKeepsItsAudioAndItsTagsOnlyIfNothingWentOverThem) {
    int killed = 0;
    for (int point = 0; point < kKillPoints; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        WriteFile(Target(), target_);
        WriteFile(dir_.File("other.wav"), other_);
        killed += RunAndKill(
            {"combine", "-o", "target.wav", "target.wav", "other.wav", "-q", "--floor", "0"},
            Due(point));
        CheckTags();
        if (HasFatalFailure()) {
            return;
        }
    }
    RecordProperty("killed", killed);
    std::printf(
        "combine, tags behind the audio: %d kill points, %d killed mid-job: finished %d, RIFF "
        "size patched %d, repaired %d; tags as they were %d, written over %d; no audio lost\n",
        kKillPoints, killed, finished_, patched_, repaired_, tagsKept_, tagsOverwritten_);
}

}  // namespace
}  // namespace clipwerk::test
