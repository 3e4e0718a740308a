// The batch buffer between two files: that batches as large as the copy's really travel through
// a kernel pipe here, and that a dropped batch leaves the buffer empty and ready for the next.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/file.h"
#include "platform/transfer_buffer.h"
#include "tests/support/test_env.h"
#include "wave/audio_copy.h"

namespace clipwerk::test {
namespace {

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;
using platform::TransferBuffer;

size_t PipeMaxSize() {
    std::ifstream in("/proc/sys/fs/pipe-max-size");
    size_t size = 0;
    in >> size;
    return size;
}

struct TwoFiles {
    TempDir dir;
    Bytes content = PatternAudio(3000, 5);
    File source;
    File destination;

    TwoFiles() {
        WriteFile(dir.File("source"), content);
        EXPECT_TRUE(source.Open(dir.File("source"), Access::kRead, Share::kRead,
                                Disposition::kOpenExisting));
        EXPECT_TRUE(destination.Open(dir.File("destination"), Access::kWrite, Share::kNone,
                                     Disposition::kCreateAlways));
    }
    Bytes Written() {
        destination.Close();
        return ReadFile(dir.File("destination"));
    }
};

TEST(TransferBuffer, CarriesTheCopysBatchesInAPipe) {
    if (PipeMaxSize() < 1024 * 1024) {
        GTEST_SKIP() << "this system grants pipes of less than 1 MiB";
    }
    TransferBuffer buffer;
    ASSERT_TRUE(buffer.Open(wave::CopyOptions{}.batchLimit));
    EXPECT_TRUE(buffer.UsesPipe());
    EXPECT_EQ(wave::CopyOptions{}.batchLimit, buffer.Capacity());
}

TEST(TransferBuffer, DroppedBatchLeavesItEmptyForTheNext) {
    for (bool throughMemory : {false, true}) {
        SCOPED_TRACE(throughMemory ? "through memory" : "through the pipe");
        TwoFiles files;
        TransferBuffer buffer;
        ASSERT_TRUE(buffer.Open(1000, throughMemory));
        EXPECT_EQ(!throughMemory, buffer.UsesPipe());
        size_t got = 0;
        bool atEnd = false;
        // A request beyond the room left is cut to it.
        ASSERT_TRUE(buffer.Fill(files.source, 1500, &got, &atEnd));
        EXPECT_EQ(1000u, got);
        EXPECT_FALSE(atEnd);
        buffer.Discard();
        EXPECT_EQ(0u, buffer.Held());
        ASSERT_TRUE(buffer.Fill(files.source, 1000, &got, &atEnd));
        ASSERT_TRUE(buffer.Drain(files.destination));
        EXPECT_EQ(0u, buffer.Held());
        ASSERT_TRUE(buffer.Fill(files.source, 1000, &got, &atEnd));
        EXPECT_EQ(1000u, got);
        ASSERT_TRUE(buffer.Fill(files.source, 1000, &got, &atEnd));
        EXPECT_EQ(0u, got);  // full
        buffer.Discard();
        ASSERT_TRUE(buffer.Fill(files.source, 1000, &got, &atEnd));
        EXPECT_EQ(0u, got);
        EXPECT_TRUE(atEnd);
        EXPECT_EQ(Bytes(files.content.begin() + 1000, files.content.begin() + 2000),
                  files.Written());
    }
}

}  // namespace
}  // namespace clipwerk::test
