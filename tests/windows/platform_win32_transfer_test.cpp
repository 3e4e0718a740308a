// The Win32 backend's batches: bytes carried from one file's position to another's through
// memory, with the fault and trace seams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"
#include "platform/transfer_buffer.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

// Every test starts with a 3000-byte source file and an empty destination. Writing the source
// leaves its position at the end, so a test must seek before its first Fill. The members are
// destroyed in reverse order, the files before the folder that holds them.
class Win32Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        for (size_t i = 0; i < data_.size(); ++i) {
            // The cast keeps the low eight bits: index 19 gives 248, index 20 gives 261, stored as
            // 5. As 13 is odd, the pattern repeats only after 256 bytes, so a smaller shift in the
            // copied data shows up.
            data_[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        ASSERT_TRUE(source_.Open(folder_ / "in.wav", Access::kReadWrite, Share::kRead,
                                 Disposition::kCreateAlways));
        ASSERT_TRUE(source_.Write(data_.data(), data_.size()));
        ASSERT_TRUE(destination_.Open(folder_ / "out.wav", Access::kReadWrite, Share::kNone,
                                      Disposition::kCreateAlways));
    }
    void TearDown() override {
        // Runs even when an ASSERT ends the test early, so neither an armed fault nor a trace
        // callback that refers to the test's locals reaches the next test.
        faults::Disarm();
        fs_trace::Stop();
    }

    // Reads the whole destination from its start, which moves the file's position; a later Drain
    // would not continue where the last one stopped.
    std::vector<uint8_t> Written() {
        uint64_t size = 0;
        EXPECT_TRUE(destination_.Size(&size));
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        size_t got = 0;
        EXPECT_TRUE(destination_.Seek(0));
        EXPECT_TRUE(destination_.Read(bytes.data(), bytes.size(), &got));
        bytes.resize(got);
        return bytes;
    }

    test::Win32TempFolder folder_;
    std::vector<uint8_t> data_ = std::vector<uint8_t>(3000);
    File source_;
    File destination_;
};

TEST_F(Win32Transfer, BatchesCarryTheBytesFromPositionToPosition) {
    TransferBuffer buffer;
    ASSERT_TRUE(buffer.Open(1024));
    EXPECT_FALSE(buffer.UsesPipe());
    ASSERT_TRUE(source_.Seek(100));
    size_t total = 0;
    bool atEnd = false;
    while (!atEnd) {
        size_t got = 0;
        // The request exceeds the 1024 bytes the buffer was opened with, so the 2900 bytes after
        // position 100 need at least three batches.
        ASSERT_TRUE(buffer.Fill(source_, 4096, &got, &atEnd));
        EXPECT_LE(got, 1024u);
        total += got;
        ASSERT_TRUE(buffer.Drain(destination_));
        EXPECT_EQ(buffer.Held(), 0u);
    }
    EXPECT_EQ(total, 2900u);
    EXPECT_EQ(Written(), std::vector<uint8_t>(data_.begin() + 100, data_.end()));
}

TEST_F(Win32Transfer, AShortDrainWritesHalfAndFails) {
    TransferBuffer buffer;
    ASSERT_TRUE(buffer.Open(1000));
    ASSERT_TRUE(source_.Seek(0));
    size_t got = 0;
    bool atEnd = false;
    ASSERT_TRUE(buffer.Fill(source_, 1000, &got, &atEnd));
    // The next write is cut to half: 500 of the 1000 bytes held reach the file.
    faults::Arm(1, faults::Kind::kShortWrite, ErrorKind::kNoSpace);
    EXPECT_FALSE(buffer.Drain(destination_));
    EXPECT_EQ(GetLastError(), 112);
    // The failed Drain also discards the 500 unwritten bytes, so calling it again cannot resume
    // the batch.
    EXPECT_EQ(buffer.Held(), 0u);
    faults::Disarm();
    EXPECT_EQ(Written(), std::vector<uint8_t>(data_.begin(), data_.begin() + 500));

    faults::Arm(1, faults::Kind::kFail, ErrorKind::kIo);
    EXPECT_FALSE(buffer.Fill(source_, 1000, &got, &atEnd));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kIo);
}

TEST_F(Win32Transfer, TheTraceSeesEveryBatchWritten) {
    std::vector<fs_trace::Event> events;
    // Started after SetUp, so the 3000-byte write to the source is not among the events.
    fs_trace::Start([&events](const fs_trace::Event& event) { events.push_back(event); });
    TransferBuffer buffer;
    ASSERT_TRUE(buffer.Open(2000));
    ASSERT_TRUE(source_.Seek(0));
    ASSERT_TRUE(destination_.Seek(0));
    size_t got = 0;
    bool atEnd = false;
    ASSERT_TRUE(buffer.Fill(source_, 2000, &got, &atEnd));
    ASSERT_TRUE(buffer.Drain(destination_));
    ASSERT_TRUE(buffer.Fill(source_, 2000, &got, &atEnd));
    ASSERT_TRUE(buffer.Drain(destination_));
    fs_trace::Stop();
    // One event for each Drain; the fills and seeks add none.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].offset, 0u);
    EXPECT_EQ(events[0].bytes, std::vector<uint8_t>(data_.begin(), data_.begin() + 2000));
    EXPECT_EQ(events[1].offset, 2000u);
    // The second Fill asks for 2000 bytes but only 1000 remain.
    EXPECT_EQ(events[1].bytes.size(), 1000u);
    EXPECT_EQ(events[1].path, folder_ / "out.wav");
}

}  // namespace
}  // namespace clipwerk::platform
