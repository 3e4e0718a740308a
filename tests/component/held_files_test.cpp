// The files a job keeps from its plan to its last step: held open up to the bound and recorded
// past it, each told apart from a file put in its place or changed in it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "component/held_files.h"
#include "platform/file.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using component::HeldFiles;
using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;

// A failed open is recorded without ending the test, since a fatal assertion can't be used in a
// function that returns a value; the caller then gets a File that is not open.
File OpenToRead(const std::string& path) {
    File file;
    EXPECT_TRUE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting)) << path;
    return file;
}

platform::FileIdentity Named(const std::string& path) {
    platform::FileIdentity identity;
    EXPECT_TRUE(platform::IdentifyFile(path, &identity)) << path;
    return identity;
}

// Past the bound a file is recorded, not held: the caller keeps its handle open.
TEST(HeldFiles, HoldsUpToTheBoundAndRecordsEveryFile) {
    TempDir dir;
    HeldFiles held;
    std::vector<std::string> paths;
    // Two files go past the bound, so indexes kLimit and kLimit + 1 are recorded while 0 to kLimit
    // - 1 are held.
    for (size_t i = 0; i < HeldFiles::kLimit + 2; ++i) {
        paths.push_back(dir.File("p" + std::to_string(i) + ".wav"));
        WriteFile(paths.back(), CanonicalWave(PcmFormat::Mono(8000), PatternAudio(10, i + 1)));
        File file = OpenToRead(paths.back());
        const bool within = i < HeldFiles::kLimit;
        EXPECT_EQ(within, held.Hold(file)) << i;
        EXPECT_EQ(!within, file.IsOpen()) << i;
    }
    ASSERT_EQ(HeldFiles::kLimit + 2, held.Count());
    EXPECT_TRUE(held.Held(0).IsOpen());
    EXPECT_FALSE(held.Held(HeldFiles::kLimit).IsOpen());
    for (size_t i : {size_t{0}, HeldFiles::kLimit + 1}) {
        EXPECT_TRUE(held.IsFile(i, Named(paths[i]))) << i;
        EXPECT_FALSE(held.IsFile(i, Named(paths[1]))) << i;
    }
    // Count() is one past the last record, and asking about it must answer false even for a file
    // that is held at another index.
    EXPECT_FALSE(held.IsFile(held.Count(), Named(paths[0])));
    held.Release();
    EXPECT_EQ(0u, held.Count());
}

// The change is a plain function pointer, so the case lambdas capture nothing and get the folder
// and path from the test.
struct KeptCase {
    const char* name;
    void (*change)(const TempDir& dir, const std::string& path);
};

void PrintTo(const KeptCase& value, std::ostream* out) { *out << value.name; }

class KeptInput : public ::testing::TestWithParam<KeptCase> {};

// An input kept with its size and header matches itself, and nothing else.
TEST_P(KeptInput, MatchesOnlyTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.File("in.wav");
    WriteFile(path, CanonicalWave(PcmFormat::Mono(8000), PatternAudio(1000, 3)));
    // The held pass leaves the file untouched; the change is made only in the recorded pass.
    for (const bool hold : {true, false}) {
        SCOPED_TRACE(hold ? "held" : "recorded");
        HeldFiles kept;
        File file = OpenToRead(path);
        // The 44 header bytes kept cover offsets 24 and 40, which two of the cases alter without
        // changing the file's size.
        ASSERT_TRUE(kept.Keep(file, 44, hold));
        EXPECT_EQ(!hold, file.IsOpen());
        file.Close();
        bool same = false;
        File now = OpenToRead(path);
        ASSERT_TRUE(kept.Matches(0, now, &same));
        EXPECT_TRUE(same);
        now.Close();
        if (!hold) {
            GetParam().change(dir, path);
            // The path is opened afresh because after a rename an older handle would still refer
            // to the replaced file.
            now = OpenToRead(path);
            ASSERT_TRUE(kept.Matches(0, now, &same));
            EXPECT_FALSE(same);
        }
        // In the held pass `now` is already closed and `same` is still true, so the index alone
        // must settle the answer and clear the flag. The true return means only that the
        // comparison could be made.
        EXPECT_TRUE(kept.Matches(1, now, &same));
        EXPECT_FALSE(same) << "a record that does not exist";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptInput,
    ::testing::Values(KeptCase{"RenamedOver",
                               [](const TempDir& dir, const std::string& path) {
                                   // The replacement has the same bytes, so size and header agree
                                   // and only the file's identity tells the two apart.
                                   WriteFile(dir.File("b.wav"), ReadFile(path));
                                   ASSERT_EQ(0, ::rename(dir.File("b.wav").c_str(), path.c_str()));
                               }},
                      KeptCase{"Grown",
                               [](const TempDir&, const std::string& path) {
                                   Bytes bytes = ReadFile(path);
                                   // The added byte lies behind the header, which stays as it was,
                                   // so only the size differs.
                                   bytes.push_back(0);
                                   WriteFile(path, bytes);
                               }},
                      KeptCase{"HeaderRewritten",
                               [](const TempDir&, const std::string& path) {
                                   Bytes bytes = ReadFile(path);
                                   // The rate's low byte goes from 0x40 to 0x41, making 8000 into
                                   // 8001 while the length stays the same.
                                   bytes[24] ^= 1;  // the sample rate
                                   WriteFile(path, bytes);
                               }},
                      KeptCase{"DataSizeRewritten",
                               [](const TempDir&, const std::string& path) {
                                   Bytes bytes = ReadFile(path);
                                   // The low byte of the data size goes from 0xE8 to 0xEA, so the
                                   // header claims 1002 bytes where 1000 follow.
                                   bytes[40] ^= 2;
                                   WriteFile(path, bytes);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
