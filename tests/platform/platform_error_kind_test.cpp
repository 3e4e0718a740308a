// Error kinds: each kind names one system code that leads back to it (the numbers the component's
// log lines print stay the system's), the codes that share a kind, the last error set by kind,
// real failures of the file layer read by kind, and faults armed by kind.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/error_kind.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using platform::Access;
using platform::Disposition;
using platform::ErrorKind;
using platform::File;
using platform::Share;
namespace faults = platform::faults;

// Pairs a kind with the one code that NativeError() must give for it. Several codes may lead to a
// kind, but only this one comes back out.
struct KindCase {
    ErrorKind kind;
    int native;  // the code the component's log lines print for it; -1: any code of its own
};

// In the order of the enumeration, so that a kind added later without a case here is noticed.
const std::vector<KindCase>& EveryKind() {
    static const std::vector<KindCase> cases = {
        {ErrorKind::kNone, 0},           {ErrorKind::kNotFound, ENOENT},
        {ErrorKind::kNoFolder, ENOTDIR}, {ErrorKind::kDenied, EACCES},
        {ErrorKind::kBusy, EBUSY},       {ErrorKind::kNoSpace, ENOSPC},
        {ErrorKind::kBadName, EILSEQ},   {ErrorKind::kInvalid, EINVAL},
        {ErrorKind::kNoMemory, ENOMEM},  {ErrorKind::kIo, EIO},
        {ErrorKind::kExists, EEXIST},    {ErrorKind::kChanged, ESTALE},
        {ErrorKind::kLink, ELOOP},       {ErrorKind::kOther, -1},
    };
    return cases;
}

std::string Name(ErrorKind kind) { return "kind " + std::to_string(static_cast<int>(kind)); }

TEST(ErrorKind, EveryKindRoundTripsThroughItsNativeCode) {
    const auto& cases = EveryKind();
    // Relies on kOther being the last enumerator. A kind added before it raises the expected count
    // and fails here until EveryKind() has an entry for it.
    ASSERT_EQ(static_cast<size_t>(ErrorKind::kOther) + 1, cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const KindCase& c = cases[i];
        SCOPED_TRACE(Name(c.kind));
        // Together with the count, this proves that no kind is missing from the table or listed
        // twice.
        ASSERT_EQ(i, static_cast<size_t>(c.kind));
        const int native = platform::NativeError(c.kind);
        if (c.native >= 0) {
            EXPECT_EQ(c.native, native);
        } else {
            EXPECT_NE(0, native) << "a failure never reads as no error";
        }
        // For kOther the exact code is left open, but it still has to lead back to kOther.
        EXPECT_EQ(c.kind, platform::KindOfError(native));
    }
}

struct CodeCase {
    int native;
    ErrorKind kind;
};

TEST(ErrorKind, CodesThatShareAKindAllMapToIt) {
    // Several codes fold into one kind, so this direction loses detail: EROFS reads as kDenied,
    // whose own code is EACCES. Codes without a kind, even a negative one, fall to kOther, and
    // only 0 is kNone.
    const std::vector<CodeCase> cases = {
        {EPERM, ErrorKind::kDenied},
        {EACCES, ErrorKind::kDenied},
        {EROFS, ErrorKind::kDenied},
        {EISDIR, ErrorKind::kDenied},
        {ENOSPC, ErrorKind::kNoSpace},
        {EDQUOT, ErrorKind::kNoSpace},
        {ENOENT, ErrorKind::kNotFound},
        {ENOTDIR, ErrorKind::kNoFolder},
        {EBUSY, ErrorKind::kBusy},
        {ETXTBSY, ErrorKind::kBusy},
        {ENAMETOOLONG, ErrorKind::kBadName},
        {EILSEQ, ErrorKind::kBadName},
        {EINVAL, ErrorKind::kInvalid},
        {ENOMEM, ErrorKind::kNoMemory},
        {EIO, ErrorKind::kIo},
        {0, ErrorKind::kNone},
        {EAGAIN, ErrorKind::kOther},
        {EMFILE, ErrorKind::kOther},
        {-1, ErrorKind::kOther},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(c.kind, platform::KindOfError(c.native)) << "errno " << c.native;
        // A code set as the system's reads back unchanged, and by its kind.
        platform::SetLastError(c.native);
        // The exact code must survive beside the kind. After EROFS is set, the last error is still
        // EROFS and not the EACCES that stands for its kind.
        EXPECT_EQ(c.native, platform::GetLastError()) << "errno " << c.native;
        EXPECT_EQ(c.kind, platform::LastErrorKind()) << "errno " << c.native;
    }
}

TEST(ErrorKind, SetLastErrorKindSetsTheKindAndTheNativeCode) {
    // Includes kNone, which must clear the earlier code to 0 rather than leave it standing.
    for (const KindCase& c : EveryKind()) {
        SCOPED_TRACE(Name(c.kind));
        platform::SetLastError(EXDEV);  // a code of no kind of its own, to be replaced
        platform::SetLastErrorKind(c.kind);
        EXPECT_EQ(c.kind, platform::LastErrorKind());
        EXPECT_EQ(platform::NativeError(c.kind), platform::GetLastError());
        if (c.native >= 0) {
            EXPECT_EQ(c.native, platform::GetLastError());
        }
    }
}

// A folder with a plain file and a subfolder, for failures that the system itself reports.
class RealFailures : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(plain_, PatternAudio(16));
        ASSERT_EQ(0, ::mkdir(folder_.c_str(), 0700));
    }
    // An armed fault outlives the case that set it. Disarming here also covers a case that an
    // ASSERT ended early, so the fault cannot strike the next one.
    void TearDown() override { faults::Disarm(); }

    // Must stay declared before the two paths, whose initializers use it.
    TempDir dir_;
    const std::string plain_ = dir_.File("plain.wav");
    const std::string folder_ = dir_.File("folder");
};

// Both the kind and the code are checked, because a kind alone would not tell EISDIR from EACCES.
struct OpenCase {
    const char* what;
    std::string path;
    Access access;
    ErrorKind kind;
    int native;
};

TEST_F(RealFailures, FailedOpensReadByKind) {
    // A missing folder on the way gives ENOENT just like a missing file; ENOTDIR appears only when
    // a plain file stands where a folder is needed. POSIX open() lets a folder be opened for
    // reading, so in that case the refusal has to come from File itself.
    const std::vector<OpenCase> cases = {
        {.what = "missing file",
         .path = dir_.File("missing.wav"),
         .access = Access::kRead,
         .kind = ErrorKind::kNotFound,
         .native = ENOENT},
        {.what = "missing folder",
         .path = dir_.File("missing/a.wav"),
         .access = Access::kRead,
         .kind = ErrorKind::kNotFound,
         .native = ENOENT},
        {.what = "file as a folder",
         .path = plain_ + "/a.wav",
         .access = Access::kRead,
         .kind = ErrorKind::kNoFolder,
         .native = ENOTDIR},
        {.what = "folder as a file",
         .path = folder_,
         .access = Access::kRead,
         .kind = ErrorKind::kDenied,
         .native = EISDIR},
        {.what = "folder to write",
         .path = folder_,
         .access = Access::kWrite,
         .kind = ErrorKind::kDenied,
         .native = EISDIR},
        {.what = "name too long",
         .path = dir_.File(std::string(NAME_MAX + 1, 'n')),
         .access = Access::kRead,
         .kind = ErrorKind::kBadName,
         .native = ENAMETOOLONG},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        File file;
        // Cleared so that a code left by the previous case cannot pass for this one's.
        platform::SetLastError(0);
        EXPECT_FALSE(file.Open(c.path, c.access, Share::kRead, Disposition::kOpenExisting));
        EXPECT_EQ(c.native, platform::GetLastError());
        EXPECT_EQ(c.kind, platform::LastErrorKind());
    }
}

TEST_F(RealFailures, SecondHandleThatTheFirstExcludesIsBusy) {
    File first;
    // The first handle must stay open during the second attempt. Its Share::kNone decides the
    // outcome, although the second handle would itself allow other readers.
    ASSERT_TRUE(first.Open(plain_, Access::kRead, Share::kNone, Disposition::kOpenExisting));
    File second;
    EXPECT_FALSE(second.Open(plain_, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    EXPECT_EQ(ErrorKind::kBusy, platform::LastErrorKind());
    EXPECT_EQ(EBUSY, platform::GetLastError());
}

TEST_F(RealFailures, CutPastTheEndIsInvalid) {
    File file;
    ASSERT_TRUE(file.Open(plain_, Access::kReadWrite, Share::kNone, Disposition::kOpenExisting));
    // Moving to 17 in a file of 16 bytes is allowed, and only the cut is refused. Plain
    // ftruncate() would lengthen the file to 17 bytes instead.
    ASSERT_TRUE(file.Seek(17));
    EXPECT_FALSE(file.Truncate());
    EXPECT_EQ(ErrorKind::kInvalid, platform::LastErrorKind());
    EXPECT_EQ(EINVAL, platform::GetLastError());
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(16u, size) << "a failed cut leaves the file as it was";
}

// Every kind but "none", armed on an open that would succeed: the open fails with that kind and
// its native code, and the file stays untouched.
TEST_F(RealFailures, FaultArmedByKindFailsARealOperationWithIt) {
    for (const KindCase& c : EveryKind()) {
        // kNone is code 0, which means success, so it cannot describe a failed open.
        if (c.kind == ErrorKind::kNone) {
            continue;
        }
        SCOPED_TRACE(Name(c.kind));
        File file;
        platform::SetLastError(0);
        // The 1 makes the fault strike the first operation after arming, which is the open below.
        faults::Arm(1, faults::Kind::kFail, c.kind);
        // kCreateAlways would empty an existing file, so the unchanged content checked below shows
        // that the fault struck before the file was touched.
        EXPECT_FALSE(file.Open(plain_, Access::kWrite, Share::kRead, Disposition::kCreateAlways));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(c.kind, platform::LastErrorKind());
        EXPECT_EQ(platform::NativeError(c.kind), platform::GetLastError());
        if (c.native >= 0) {
            EXPECT_EQ(c.native, platform::GetLastError());
        }
        EXPECT_EQ(PatternAudio(16), ReadFile(plain_)) << "the failed create emptied nothing";
        faults::Disarm();
    }
}

TEST_F(RealFailures, ShortWriteArmedByKindStoresHalfAndFailsWithIt) {
    File file;
    ASSERT_TRUE(file.Open(plain_, Access::kWrite, Share::kRead, Disposition::kCreateAlways));
    // Armed only after the open, so that the write is the first operation to meet the fault.
    faults::Arm(1, faults::Kind::kShortWrite, ErrorKind::kNoSpace);
    const Bytes bytes = PatternAudio(10);
    EXPECT_FALSE(file.Write(bytes.data(), bytes.size()));
    EXPECT_EQ(ErrorKind::kNoSpace, platform::LastErrorKind());
    EXPECT_EQ(ENOSPC, platform::GetLastError());
    // Disarmed before the close, which has to succeed with no fault pending.
    faults::Disarm();
    ASSERT_TRUE(file.Close());
    // Half of the 10 bytes, 5, were stored. None of the earlier 16 remain behind them, because the
    // open had emptied the file.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), ReadFile(plain_));
}

}  // namespace
}  // namespace clipwerk::test
