// The Win32 backend's folder flushes: the folder that holds a file is flushed and recorded, a
// missing folder fails with its kind, and the fault seam counts the flush.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/folder_sync.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

TEST(Win32FolderSync, TheFolderOfAFileIsFlushedAndRecorded) {
    test::Win32TempFolder folder;
    std::vector<fs_trace::Event> events;
    fs_trace::Start([&events](const fs_trace::Event& event) { events.push_back(event); });
    const bool flushed = FlushFolderOf(folder / "a.wav");
    fs_trace::Stop();
    ASSERT_TRUE(flushed) << GetLastError();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].op, fs_trace::Op::kFolderFlush);
    EXPECT_EQ(events[0].path + "\\", folder.Path());
}

TEST(Win32FolderSync, AMissingFolderOrAFaultFails) {
    test::Win32TempFolder folder;
    EXPECT_FALSE(FlushFolderOf(folder / "missing\\a.wav"));
    EXPECT_TRUE(LastErrorKind() == ErrorKind::kNotFound || LastErrorKind() == ErrorKind::kNoFolder)
        << GetLastError();
    faults::Arm(1, faults::Kind::kFail, ErrorKind::kIo);
    EXPECT_FALSE(FlushFolderOf(folder / "a.wav"));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kIo);
    faults::Disarm();
}

}  // namespace
}  // namespace clipwerk::platform
