// The Win32 backend's outputs opened as planned: CREATE_NEW where the plan saw nothing, so that
// a file there by now fails as "exists" and keeps its bytes; a planned file replaced only while
// the name leads to it (volume serial and file index), emptied only after the share check; and a
// folder whose name leads elsewhere by the open fails it as "changed".
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/output_place.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

const std::vector<uint8_t> kKept = {'k', 'e', 'p', 't'};

void Make(const std::string& path, const std::vector<uint8_t>& bytes) {
    File file;
    ASSERT_TRUE(file.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    ASSERT_TRUE(file.Close());
}

std::vector<uint8_t> Contents(const std::string& path) {
    File file;
    EXPECT_TRUE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    std::vector<uint8_t> bytes(1024);
    size_t got = 0;
    EXPECT_TRUE(file.Read(bytes.data(), bytes.size(), &got));
    bytes.resize(got);
    return bytes;
}

OutputPlace Plan(OutputPlanner& planner, const std::string& path) {
    OutputPlace place;
    planner.Plan(path, &place);
    return place;
}

void ExpectRefused(const OutputPlace& place, ErrorKind kind) {
    File file;
    EXPECT_FALSE(file.OpenOutput(place, Access::kWrite, Share::kRead));
    EXPECT_EQ(kind, LastErrorKind()) << GetLastError();
    EXPECT_FALSE(file.IsOpen());
}

TEST(Win32Output, ANewOutputTakenSinceThePlanFailsAsExistsAndKeepsItsBytes) {
    test::Win32TempFolder folder;
    OutputPlanner planner;
    const OutputPlace place = Plan(planner, folder / "out.wav");
    ASSERT_NE(nullptr, place.folder);
    EXPECT_EQ(Found::kNothing, place.found);
    Make(folder / "out.wav", kKept);
    ExpectRefused(place, ErrorKind::kExists);
    EXPECT_EQ(80, GetLastError()) << "ERROR_FILE_EXISTS";
    EXPECT_EQ(kKept, Contents(folder / "out.wav"));
}

TEST(Win32Output, APlannedFileIsEmptiedOnlyWhileItIsTheOneThePlanSaw) {
    test::Win32TempFolder folder;
    OutputPlanner planner;
    Make(folder / "out.wav", {1, 2, 3});
    const OutputPlace kept = Plan(planner, folder / "out.wav");
    EXPECT_EQ(Found::kFile, kept.found);
    {
        File file;
        ASSERT_TRUE(file.OpenOutput(kept, Access::kWrite, Share::kRead));
        ASSERT_TRUE(file.Write("RIFF", 4));
    }
    EXPECT_EQ((std::vector<uint8_t>{'R', 'I', 'F', 'F'}), Contents(folder / "out.wav"));

    const OutputPlace swapped = Plan(planner, folder / "out.wav");
    Make(folder / "other.wav", kKept);
    ASSERT_TRUE(::MoveFileExW(test::Wide(folder / "other.wav").c_str(),
                              test::Wide(folder / "out.wav").c_str(), MOVEFILE_REPLACE_EXISTING));
    ExpectRefused(swapped, ErrorKind::kChanged);
    EXPECT_EQ(kKept, Contents(folder / "out.wav"));
}

// The share check is CreateFileW's own, before anything is emptied.
TEST(Win32Output, AReplacedFileHeldByAReaderIsNotEmptied) {
    test::Win32TempFolder folder;
    OutputPlanner planner;
    Make(folder / "out.wav", kKept);
    const OutputPlace place = Plan(planner, folder / "out.wav");
    File reader;
    ASSERT_TRUE(
        reader.Open(folder / "out.wav", Access::kRead, Share::kRead, Disposition::kOpenExisting));
    ExpectRefused(place, ErrorKind::kBusy);
    ASSERT_TRUE(reader.Close());
    EXPECT_EQ(kKept, Contents(folder / "out.wav"));
}

// A folder renamed after the plan and another made at its name: the output is not made there.
// A folder removed after the plan fails the open as the system says, as it always did.
TEST(Win32Output, AFolderWhoseNameLeadsElsewhereFailsTheOpen) {
    test::Win32TempFolder folder;
    OutputPlanner planner;
    ASSERT_TRUE(::CreateDirectoryW(test::Wide(folder / "sub").c_str(), nullptr));
    const OutputPlace place = Plan(planner, folder / "sub\\out.wav");
    ASSERT_NE(nullptr, place.folder);
    ASSERT_TRUE(
        ::MoveFileW(test::Wide(folder / "sub").c_str(), test::Wide(folder / "moved").c_str()));
    ASSERT_TRUE(::CreateDirectoryW(test::Wide(folder / "sub").c_str(), nullptr));
    ExpectRefused(place, ErrorKind::kChanged);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              ::GetFileAttributesW(test::Wide(folder / "sub\\out.wav").c_str()));

    const OutputPlace gone = Plan(planner, folder / "moved\\out.wav");
    ASSERT_TRUE(::RemoveDirectoryW(test::Wide(folder / "moved").c_str()));
    ExpectRefused(gone, ErrorKind::kNoFolder);
    ::RemoveDirectoryW(test::Wide(folder / "sub").c_str());
}

}  // namespace
}  // namespace clipwerk::platform
