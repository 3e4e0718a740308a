// The fault seam: exactly the armed operation fails, and a short write stores half its bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "platform/faults.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;
namespace faults = platform::faults;

// Checks the fault injection of the platform layer by driving real File operations on a file in a
// temporary folder. A test arms the seam with a position n, a kind and an error code, runs
// operations, and expects the n-th one counted since arming to return false and leave that code as
// the last error. The armed state belongs to the faults namespace and not to a File, so TearDown
// disarms it for the next test even when an assertion ended this one early.
class FaultSeam : public ::testing::Test {
protected:
    void TearDown() override { faults::Disarm(); }
    TempDir dir_;
    const std::string path_ = dir_.File("data.bin");
};

// One of each counted operation, in order; each returns whether it succeeded.
std::vector<std::function<bool(File&)>> Operations(const std::string& path) {
    // Static, so that the lambda can use the array without capturing it and after this function
    // has returned.
    static const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return {
        [path](File& f) {
            return f.Open(path, Access::kReadWrite, Share::kNone, Disposition::kCreateAlways);
        },
        [](File& f) { return f.Write(bytes, sizeof bytes); },
        [](File& f) { return f.Seek(2); },
        [](File& f) {
            uint8_t got[2];
            size_t count = 0;
            return f.Read(got, sizeof got, &count) && count == 2 && got[0] == 3;
        },
        [](File& f) {
            uint64_t position = 0;
            // The operations depend on each other's position: Seek(2) makes Read return 3 and 4
            // and stop at 4, the step of 2 lands on 6, Truncate cuts there, and Size then reports
            // 6 of the 8 bytes.
            return f.SeekRelative(2, &position) && position == 6;
        },
        [](File& f) { return f.Truncate(); },
        [](File& f) {
            uint64_t size = 0;
            return f.Size(&size) && size == 6;
        },
        [](File& f) { return f.Flush(); },
    };
}

TEST_F(FaultSeam, ExactlyTheArmedOperationFails) {
    const auto operations = Operations(path_);
    // Starts at 2 because the failing open, operation 1, has its own test below.
    for (size_t n = 2; n <= operations.size(); ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        File file;
        faults::Arm(n, faults::Kind::kFail, EIO);
        for (size_t i = 1; i <= operations.size(); ++i) {
            if (i == n) {
                // Cleared first, so that EIO can only come from the call that follows.
                platform::SetLastError(0);
                EXPECT_FALSE(operations[i - 1](file)) << i;
                EXPECT_EQ(EIO, platform::GetLastError());
                // The failed operation did nothing; redo it so that the rest can be checked.
                EXPECT_TRUE(operations[i - 1](file)) << i;
            } else {
                EXPECT_TRUE(operations[i - 1](file)) << i;
            }
        }
        // Eight operations and the one redone make 9: the failed call is counted too.
        EXPECT_EQ(operations.size() + 1, faults::Count());
        faults::Disarm();
    }
}

TEST_F(FaultSeam, FailedOpenCreatesNothing) {
    faults::Arm(1, faults::Kind::kFail, ENOSPC);
    File file;
    EXPECT_FALSE(file.Open(path_, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_EQ(ENOSPC, platform::GetLastError());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(FileExists(path_));
    // The fault is spent once it has fired, so the same open now succeeds without a Disarm.
    EXPECT_TRUE(file.Open(path_, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
}

TEST_F(FaultSeam, ShortWriteStoresHalfAndFails) {
    File file;
    ASSERT_TRUE(file.Open(path_, Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    // An odd size shows the rounding: 1001 / 2 stores 500 bytes.
    const Bytes data = PatternAudio(1001, 3);
    faults::Arm(1, faults::Kind::kShortWrite, ENOSPC);
    EXPECT_FALSE(file.Write(data.data(), data.size()));
    EXPECT_EQ(ENOSPC, platform::GetLastError());
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(500u, size);
    ASSERT_TRUE(file.Write(data.data(), data.size())) << "only the armed write is cut short";
    ASSERT_TRUE(file.Close());
    // The cut write left the position at 500, so the full write follows it and the file holds 500
    // + 1001 bytes.
    Bytes expected(data.begin(), data.begin() + 500);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(expected, ReadFile(path_));
}

TEST_F(FaultSeam, NothingInjectedWhenDisarmedOrArmedWithZero) {
    for (const bool disarm : {true, false}) {
        faults::Arm(3, faults::Kind::kFail, EIO);
        if (disarm) {
            faults::Disarm();
        } else {
            faults::Arm(0, faults::Kind::kFail, EIO);
        }
        File file;
        for (const auto& operation : Operations(path_)) {
            EXPECT_TRUE(operation(file));
        }
        // Operations are counted even with nothing armed, and the second round starts again from
        // zero.
        EXPECT_EQ(8u, faults::Count());
    }
}

TEST_F(FaultSeam, ArmingAgainCountsFromOne) {
    File file;
    ASSERT_TRUE(file.Open(path_, Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    faults::Arm(2, faults::Kind::kFail, EIO);
    uint64_t size = 0;
    EXPECT_TRUE(file.Size(&size));
    // One operation has been counted already; if the count went on, the next Size would be the
    // second and fail. It starts over, so the Size after that one fails, with the new code.
    faults::Arm(2, faults::Kind::kFail, EPERM);
    EXPECT_TRUE(file.Size(&size));
    EXPECT_FALSE(file.Size(&size));
    EXPECT_EQ(EPERM, platform::GetLastError());
    EXPECT_TRUE(file.Size(&size));
}

}  // namespace
}  // namespace clipwerk::test
