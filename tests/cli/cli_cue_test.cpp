// Divides by the tracks of a CUE sheet, as a CD rip is cut: each track from its INDEX 01, a
// pre-gap kept at the end of the track before, audio before track 1 as a track 00 of its own,
// names from the sheet made safe. Every track is read by sox and Python's wave, and compared with
// what shntool's split makes of the same sheet: byte for byte the same, wherever the sheet's
// times fall (588 sample frames a CD frame, off whole milliseconds too).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/child_output.h"
#include "tests/support/read_whole.h"

namespace clipwerk::test {
namespace {

constexpr uint64_t kCdFrame = kRate / 75;  // sample frames of one CD frame

struct Track {
    std::string name;  // as the default pattern names it
    uint64_t frames;
};

struct CueCase {
    const char* name;
    const char* sheet;
    std::vector<Track> tracks;
};

void PrintTo(const CueCase& value, std::ostream* out) { *out << value.name; }

class CueFixture : public Cli {
protected:
    void WriteSheet(const std::string& text) {
        WriteFile(dir_.File("album.cue"), Bytes(text.begin(), text.end()));
    }
    // shntool's split of the sheet, into the folder "shn"; its files in order.
    std::vector<std::string> SplitWithShntool() {
        std::filesystem::create_directory(dir_.File("shn"));
        const ChildRun run = RunChild({"shntool", "split", "-q", "-f", dir_.File("album.cue"), "-d",
                                       dir_.File("shn"), "-o", "wav", dir_.File("album.wav")},
                                      true);
        EXPECT_TRUE(run.started && run.status == 0) << run.output;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.File("shn"))) {
            files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

class CliCue : public CueFixture, public ::testing::WithParamInterface<CueCase> {};

TEST_P(CliCue, TracksAreCutAsTheSheetSays) {
    const CueCase& param = GetParam();
    Source("album.wav", 20);
    WriteSheet(param.sheet);
    const CommandResult result = Run({"divide", "album.wav", "--cue", "album.cue", "-q"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::vector<std::string> theirs = SplitWithShntool();
    ASSERT_EQ(param.tracks.size(), theirs.size());
    uint64_t first = 0;
    for (size_t i = 0; i < param.tracks.size(); ++i) {
        const Track& track = param.tracks[i];
        ExpectPiece(dir_.File(track.name), first, track.frames);
        const IndependentRead their = ReadIndependently(theirs[i]);
        ASSERT_TRUE(their.ok) << their.error;
        EXPECT_EQ(their.audio.size() / 4, track.frames) << track.name;
        EXPECT_EQ(ReadWhole(theirs[i]), ReadWhole(dir_.File(track.name))) << track.name;
        first += track.frames;
    }
    EXPECT_EQ(uint64_t{kRate} * 20, first);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, CliCue,
    ::testing::Values(CueCase{"PreGapsBelongToTheTrackBefore",
                              "REM GENRE Test\r\n"
                              "PERFORMER \"The Band\"\r\n"
                              "TITLE \"Album\"\r\n"
                              "FILE \"album.wav\" WAVE\r\n"
                              "  TRACK 01 AUDIO\r\n"
                              "    TITLE \"Intro: What?\"\r\n"
                              "    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO\r\n"
                              "    TITLE \"Second/Third\"\r\n"
                              "    PERFORMER \"Guest\"\r\n"
                              "    INDEX 00 00:04:00\r\n"
                              "    INDEX 01 00:05:00\r\n"
                              "  TRACK 03 AUDIO\r\n"
                              "    TITLE \"Off the block\"\r\n"
                              "    INDEX 00 00:12:00\r\n"
                              "    INDEX 01 00:12:30\r\n"
                              "  TRACK 04 AUDIO\r\n"
                              "    TITLE \"Last\"\r\n"
                              "    INDEX 01 00:15:01\r\n",
                              // 15 s and one CD frame is no whole block of IClipwerk's: cut
                              // exactly all the same.
                              {{"01 - Intro_ What_.wav", 5 * kRate},
                               {"02 - Second_Third.wav", 7 * kRate + 30 * kCdFrame},
                               {"03 - Off the block.wav", 2 * kRate + 46 * kCdFrame},
                               {"04 - Last.wav", 5 * kRate - kCdFrame}}},
                      CueCase{"AudioBeforeTrackOneIsATrackOfItsOwn",
                              "FILE \"album.wav\" WAVE\n"
                              "  TRACK 01 AUDIO\n"
                              "    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:02:00\n"
                              "  TRACK 02 AUDIO\n"
                              "    INDEX 01 00:10:00\n",
                              {{"00 - Track 00.wav", 2 * kRate},
                               {"01 - Track 01.wav", 8 * kRate},
                               {"02 - Track 02.wav", 10 * kRate}}},
                      // Every time a CD frame that is no whole millisecond (1/75 s), pre-gaps and
                      // an INDEX 00 on track 1 among them.
                      CueCase{"OffTheMillisecond",
                              "FILE \"album.wav\" WAVE\n"
                              "  TRACK 01 AUDIO\n"
                              "    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:01:01\n"
                              "  TRACK 02 AUDIO\n"
                              "    INDEX 00 00:04:37\n"
                              "    INDEX 01 00:05:44\n"
                              "  TRACK 03 AUDIO\n"
                              "    INDEX 01 00:11:07\n"
                              "  TRACK 04 AUDIO\n"
                              "    INDEX 00 00:16:73\n"
                              "    INDEX 01 00:17:74\n",
                              {{"00 - Track 00.wav", 1 * kRate + 1 * kCdFrame},
                               {"01 - Track 01.wav", 4 * kRate + 43 * kCdFrame},
                               {"02 - Track 02.wav", 5 * kRate + 38 * kCdFrame},
                               {"03 - Track 03.wav", 6 * kRate + 67 * kCdFrame},
                               {"04 - Track 04.wav", 2 * kRate + 1 * kCdFrame}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A sheet of 99 tracks, the most a disc holds, each starting on a CD frame drawn at random
// (a fixed seed) and most of them off whole milliseconds: every track is what shntool's split
// makes of it, byte for byte.
TEST_F(CueFixture, NinetyNineTracksAreCutAsShntoolCutsThem) {
    Source("album.wav", 30);
    std::string sheet = "FILE \"album.wav\" WAVE\n";
    uint32_t seed = 12345;
    uint64_t start = 0;  // in CD frames
    for (int track = 1; track <= 99; ++track) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02u:%02u:%02u\n", track,
                      unsigned(start / 75 / 60), unsigned(start / 75 % 60), unsigned(start % 75));
        sheet += line;
        seed = seed * 1103515245u + 12345u;
        start += 1 + (seed >> 16) % 22;  // 1 to 22 CD frames a track: 99 always fit in 30 s
    }
    WriteSheet(sheet);
    const CommandResult result = Run({"divide", "album.wav", "--cue", "album.cue", "-q"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::vector<std::string> theirs = SplitWithShntool();
    ASSERT_EQ(99u, theirs.size());
    for (int track = 1; track <= 99; ++track) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d - Track %02d.wav", track, track);
        EXPECT_EQ(ReadWhole(theirs[static_cast<size_t>(track - 1)]), ReadWhole(dir_.File(name)))
            << name;
    }
}

struct RefusedSheet {
    const char* name;
    const char* sheet;
    const char* words;
};

void PrintTo(const RefusedSheet& value, std::ostream* out) { *out << value.name; }

class CliCueRefused : public CueFixture, public ::testing::WithParamInterface<RefusedSheet> {};

TEST_P(CliCueRefused, NamesTheLineAndWritesNothing) {
    const RefusedSheet& param = GetParam();
    Source("album.wav", 20);
    WriteSheet(param.sheet);
    const CommandResult result = Run({"divide", "album.wav", "--cue", "album.cue"});
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find(param.words)) << result.err;
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        ++files;
    }
    // The source, the sheet, the registry file and the command's two output streams.
    EXPECT_EQ(5u, files);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, CliCueRefused,
    ::testing::Values(
        RefusedSheet{"TwoFiles",
                     "FILE \"album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                     "FILE \"other.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
                     "album.cue, line 4: a second FILE, \"other.wav\": a divide cuts one file"},
        RefusedSheet{"ADataTrack",
                     "FILE \"album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                     "TRACK 02 MODE1/2352\nINDEX 01 00:05:00\n",
                     "album.cue, line 4: "},
        RefusedSheet{"TimesOutOfOrder",
                     "FILE \"album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                     "TRACK 02 AUDIO\nINDEX 01 00:08:00\nTRACK 03 AUDIO\nINDEX 01 00:07:00\n",
                     "album.cue, line 7: "},
        RefusedSheet{"ATrackBehindTheEnd",
                     "FILE \"album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                     "TRACK 02 AUDIO\nINDEX 01 00:25:00\n",
                     "album.cue, line 4: track 2 starts at 00:25:00, not before the end of the "
                     "source (20.000 s)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
