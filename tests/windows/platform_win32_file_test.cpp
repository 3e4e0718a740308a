// The Win32 backend's files: reads, writes, seeks, cuts and flushes over the system's handles,
// its native share modes, the kinds of its failures, and the fault and trace seams.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/fs_trace.h"
#include "platform/last_error.h"
#include "tests/windows/win32_other_process.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

// Runs `File` against real files in a temp folder and checks each result twice: by what the call
// returns, and by the size, position or bytes found afterwards. `Pattern` gives bytes that repeat
// only every 256, so a read from the wrong offset shows up as other bytes. `Make` and `Contents`
// each open and close a handle of their own, so a test has to close a handle that shares nothing
// before it calls `Contents`. Failures are read through the last error right after the refused
// call, before another call can replace it.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

class Win32File : public ::testing::Test {
protected:
    // Both seams are set through free functions, not through the fixture, so they would stay on
    // for the next test. An ASSERT that fails leaves the test body at once, past its own `Disarm`
    // or `Stop`, and this is what still turns them off.
    void TearDown() override {
        faults::Disarm();
        fs_trace::Stop();
    }

    // Creates `name` with `bytes` through the backend itself.
    std::string Make(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder_ / name;
        File file;
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(file.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
        // `Make("other.wav", {})` gets here with zero bytes, so an empty write has to succeed too.
        EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
        // The handle shares nothing, so while it stayed open the next open of this path would be
        // refused as busy.
        EXPECT_TRUE(file.Close());
        return path;
    }

    // One read into 64 KiB, cut down to the count that arrived: a longer file would come back as
    // its first 65536 bytes, with no failure. The open shares reading only, so no handle with
    // write access may still be open on the file.
    std::vector<uint8_t> Contents(const std::string& path) {
        File file;
        EXPECT_TRUE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
        std::vector<uint8_t> bytes(1 << 16);
        size_t got = 0;
        EXPECT_TRUE(file.Read(bytes.data(), bytes.size(), &got));
        bytes.resize(got);
        return bytes;
    }

    // googletest builds a new fixture for each test, so each has its own folder object. It is
    // destroyed after the test body, when the body's local `File` objects are already gone.
    test::Win32TempFolder folder_;
};

TEST_F(Win32File, WrittenReadSoughtCutAndFlushed) {
    const std::vector<uint8_t> data = Pattern(1000);
    File file;
    ASSERT_TRUE(
        file.Open(folder_ / "a.wav", Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    ASSERT_TRUE(file.Write(data.data(), data.size()));
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, 1000u);

    ASSERT_TRUE(file.Seek(100));
    std::vector<uint8_t> part(50);
    size_t got = 0;
    ASSERT_TRUE(file.Read(part.data(), part.size(), &got));
    ASSERT_EQ(got, 50u);
    EXPECT_EQ(part, std::vector<uint8_t>(data.begin() + 100, data.begin() + 150));

    uint64_t position = 0;
    // The read went from 100 to 150, so 30 back is 120.
    ASSERT_TRUE(file.SeekRelative(-30, &position));
    EXPECT_EQ(position, 120u);
    // The cut takes no length: it falls at the current position, so 1000 bytes become 120.
    ASSERT_TRUE(file.Truncate());
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, 120u);
    ASSERT_TRUE(file.Flush());
    EXPECT_TRUE(file.StartWriteBack());

    // At the end a read gets nothing, and a read across the end gets what is there.
    ASSERT_TRUE(file.Read(part.data(), part.size(), &got));
    EXPECT_EQ(got, 0u);
    // From 110 the file has 120 - 110 = 10 bytes left, though 50 are asked for.
    ASSERT_TRUE(file.Seek(110));
    ASSERT_TRUE(file.Read(part.data(), part.size(), &got));
    EXPECT_EQ(got, 10u);
    ASSERT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    EXPECT_EQ(Contents(folder_ / "a.wav"), std::vector<uint8_t>(data.begin(), data.begin() + 120));
}

TEST_F(Win32File, ACutPastTheEndIsRefusedAndChangesNothing) {
    const std::string path = Make("a.wav", Pattern(100));
    File file;
    ASSERT_TRUE(file.Open(path, Access::kReadWrite, Share::kNone, Disposition::kOpenExisting));
    // Seeking beyond the end succeeds and does not itself grow the file: position 150, size still
    // 100.
    ASSERT_TRUE(file.Seek(150));
    EXPECT_FALSE(file.Truncate());
    EXPECT_EQ(LastErrorKind(), ErrorKind::kInvalid);
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(size, 100u);
    // A seek before the start is refused as well.
    uint64_t position = 0;
    // The position is still 150, so this would lead to -850.
    EXPECT_FALSE(file.SeekRelative(-1000, &position));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kInvalid);
}

TEST_F(Win32File, ACreateEmptiesAnExistingFile) {
    const std::string path = Make("a.wav", Pattern(100));
    // `Pattern(10)` is also the start of `Pattern(100)`, so only the length read back tells an
    // emptied file from one overwritten in place.
    Make("a.wav", Pattern(10));
    EXPECT_EQ(Contents(path), Pattern(10));
}

TEST_F(Win32File, ASecondOpenMeetsTheWritersShareMode) {
    const std::string path = Make("a.wav", Pattern(100));
    File writer;
    ASSERT_TRUE(writer.Open(path, Access::kWrite, Share::kNone, Disposition::kOpenExisting));
    File reader;
    EXPECT_FALSE(reader.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    EXPECT_EQ(GetLastError(), 32);  // ERROR_SHARING_VIOLATION, as the log lines print it
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBusy);
    // A refused open leaves the object closed, and the same object opens the file below once the
    // writer is gone.
    EXPECT_FALSE(reader.IsOpen());
    ASSERT_TRUE(writer.Close());
    EXPECT_TRUE(reader.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
}

TEST_F(Win32File, AReaderThatSharesReadingKeepsItsFileWhole) {
    const std::string path = Make("a.wav", Pattern(100));
    File reader;
    ASSERT_TRUE(reader.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    File second;
    EXPECT_TRUE(second.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    File creator;
    // Refused on two grounds: it asks to write while the readers share only reading, and it shares
    // nothing while they hold the file. The size check at the end shows that the refused create
    // emptied nothing.
    EXPECT_FALSE(creator.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBusy);
    // Here the share mode would suit the readers, so the write access alone is what gets it
    // refused.
    EXPECT_FALSE(creator.Open(path, Access::kReadWrite, Share::kRead, Disposition::kOpenExisting));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBusy);
    uint64_t size = 0;
    ASSERT_TRUE(reader.Size(&size));
    EXPECT_EQ(size, 100u);
}

// Another process that holds the file for writing, sharing nothing: the share mode holds across
// processes, and a create refused by it empties nothing.
TEST_F(Win32File, AnotherProcessHoldingTheFileRefusesEveryOpen) {
    const std::vector<uint8_t> data = Pattern(100);
    const std::string path = Make("held.wav", data);
    test::HeldByAnotherProcess holder(path);
    ASSERT_TRUE(holder.holding()) << "the holder did not open the file";

    File file;
    EXPECT_FALSE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    EXPECT_EQ(GetLastError(), 32);
    EXPECT_FALSE(file.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBusy);

    EXPECT_TRUE(holder.Release());
    // Only possible after the release, and the whole pattern shows that the refused create left
    // the bytes alone.
    EXPECT_EQ(Contents(path), data);
}

// One open that must fail. The loop puts the name below the temp folder and shares nothing; `kind`
// is what `LastErrorKind` has to give afterwards.
struct OpenFailure {
    const char* name;  // inside the test's folder
    Access access;
    Disposition disposition;
    ErrorKind kind;
};

TEST_F(Win32File, FailedOpensNameTheirKind) {
    // Two of the cases below use this folder's name where a file is expected.
    ASSERT_TRUE(::CreateDirectoryW(test::Wide(folder_ / "sub").c_str(), nullptr));
    const OpenFailure cases[] = {
        {"missing.wav", Access::kRead, Disposition::kOpenExisting, ErrorKind::kNotFound},
        {"nofolder\\a.wav", Access::kWrite, Disposition::kCreateAlways, ErrorKind::kNoFolder},
        {"sub", Access::kRead, Disposition::kOpenExisting, ErrorKind::kDenied},
        {"sub", Access::kWrite, Disposition::kCreateAlways, ErrorKind::kDenied},
        {"bad\xff.wav", Access::kWrite, Disposition::kCreateAlways, ErrorKind::kBadName},
        {"a?.wav", Access::kWrite, Disposition::kCreateAlways, ErrorKind::kBadName},
    };
    for (const OpenFailure& c : cases) {
        File file;
        EXPECT_FALSE(file.Open(folder_ / c.name, c.access, Share::kNone, c.disposition)) << c.name;
        EXPECT_EQ(LastErrorKind(), c.kind) << c.name << " code " << GetLastError();
        EXPECT_FALSE(file.IsOpen());
    }
    File file;
    // The length 7 is needed: without it the string would end at the NUL, and the open would get
    // the valid name "a".
    EXPECT_FALSE(file.Open(folder_ / std::string("a\0b.wav", 7), Access::kWrite, Share::kNone,
                           Disposition::kCreateAlways));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kBadName);
    // A device is not a file on a disk.
    EXPECT_FALSE(file.Open("NUL", Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kInvalid);
}

TEST_F(Win32File, NonAsciiAndAstralNamesReachTheSystemAsTheyAre) {
    const std::string name = "caf\xc3\xa9 \xf0\x9d\x84\x9e.wav";  // "café 𝄞.wav"
    const std::string path = Make(name, Pattern(10));
    // The name is spelled out in UTF-16 here, so the lookup does not depend on the backend's
    // conversion. `folder_.Path()` already ends in a backslash.
    const std::wstring expected = test::Wide(folder_.Path()) + L"caf\u00e9 \U0001D11E.wav";
    EXPECT_NE(::GetFileAttributesW(expected.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Contents(path), Pattern(10));
    // The two paths differ as text but lead to one file, so comparing strings would not be enough.
    EXPECT_TRUE(SameFile(path, folder_ / ".\\" + name));
    EXPECT_FALSE(SameFile(path, Make("other.wav", {})));
}

TEST_F(Win32File, TheFaultSeamRunsBeforeEachCall) {
    faults::Arm(1, faults::Kind::kFail, ErrorKind::kNoSpace);
    File file;
    EXPECT_FALSE(
        file.Open(folder_ / "a.wav", Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_EQ(GetLastError(), 112);  // ERROR_DISK_FULL
    // The fault came before the system call, so no file was made.
    EXPECT_EQ(::GetFileAttributesW(test::Wide(folder_ / "a.wav").c_str()), INVALID_FILE_ATTRIBUTES);

    // The fault armed for operation 1 was spent on the refused open, so this one goes through
    // without a `Disarm`.
    ASSERT_TRUE(
        file.Open(folder_ / "a.wav", Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    faults::Arm(1, faults::Kind::kShortWrite, ErrorKind::kNoSpace);
    const std::vector<uint8_t> data = Pattern(100);
    EXPECT_FALSE(file.Write(data.data(), data.size()));
    EXPECT_EQ(LastErrorKind(), ErrorKind::kNoSpace);
    faults::Disarm();
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    // The short write stores half of the 100 bytes and then fails.
    EXPECT_EQ(size, 50u);

    // Seek, read, size, cut and flush each count as one operation.
    faults::Arm(5, faults::Kind::kFail, ErrorKind::kIo);
    size_t got = 0;
    uint8_t byte = 0;
    EXPECT_TRUE(file.Seek(0));
    EXPECT_TRUE(file.Read(&byte, 1, &got));
    EXPECT_TRUE(file.Size(&size));
    EXPECT_TRUE(file.Truncate());
    EXPECT_FALSE(file.Flush());
    // The failed flush is counted as well: seek 1, read 2, size 3, cut 4, flush 5.
    EXPECT_EQ(faults::Count(), 5u);
    EXPECT_EQ(GetLastError(), 38);  // ERROR_HANDLE_EOF
}

TEST_F(Win32File, TheTraceSeamRecordsWhatChangesStorage) {
    // Made before the trace starts, so its own create and write are not among the events.
    const std::string path = Make("a.wav", Pattern(100));
    std::vector<fs_trace::Event> events;
    fs_trace::Start([&events](const fs_trace::Event& event) { events.push_back(event); });
    File file;
    ASSERT_TRUE(file.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    ASSERT_TRUE(
        file.Open(folder_ / "new.wav", Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    const std::vector<uint8_t> data = Pattern(20);
    ASSERT_TRUE(file.Write(data.data(), data.size()));
    ASSERT_TRUE(file.Seek(5));
    ASSERT_TRUE(file.Write(data.data(), 3));
    ASSERT_TRUE(file.Truncate());
    ASSERT_TRUE(file.Flush());
    fs_trace::Stop();

    // Seven calls give six events, as the seek records none. ASSERT, because the lines below index
    // into the vector.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].op, fs_trace::Op::kCreate);
    EXPECT_EQ(events[0].path, path);
    // `existed` tells a create that emptied a file from one that made a new file.
    EXPECT_TRUE(events[0].existed);
    EXPECT_EQ(events[1].op, fs_trace::Op::kCreate);
    EXPECT_FALSE(events[1].existed);
    EXPECT_EQ(events[2].op, fs_trace::Op::kWrite);
    EXPECT_EQ(events[2].offset, 0u);
    EXPECT_EQ(events[2].bytes, data);
    EXPECT_EQ(events[3].op, fs_trace::Op::kWrite);
    EXPECT_EQ(events[3].offset, 5u);
    EXPECT_EQ(events[4].op, fs_trace::Op::kCut);
    // The second write began at 5 and was 3 bytes long, so the cut falls at 8.
    EXPECT_EQ(events[4].offset, 8u);
    EXPECT_EQ(events[5].op, fs_trace::Op::kFlush);
}

TEST_F(Win32File, AHandleIsWhatItsNameLeadsTo) {
    const std::string path = Make("a.wav", Pattern(100));
    // Same size and bytes as the first file, so only the identity can tell them apart.
    const std::string other = Make("b.wav", Pattern(100));
    File file;
    ASSERT_TRUE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    FileIdentity held;
    ASSERT_TRUE(file.Identity(&held));
    FileIdentity named;
    ASSERT_TRUE(IdentifyFile(path, &named));
    EXPECT_EQ(held, named);
    ASSERT_TRUE(IdentifyFile(other, &named));
    EXPECT_NE(held, named);
}

// A file that is not sparse has the bytes that a write past its end skipped filled by the
// system: only its end can leave a range without data. The look keeps the position.
TEST_F(Win32File, AFileThatIsNotSparseHasNoHoleBeforeItsEnd) {
    const std::string path = Make("a.wav", Pattern(64 << 10));
    File file;
    ASSERT_TRUE(file.Open(path, Access::kReadWrite, Share::kNone, Disposition::kOpenExisting));
    ASSERT_TRUE(file.Seek(8 << 10));
    ASSERT_TRUE(file.Truncate());
    // The file now ends at 8 KiB, so the write at 1 MiB skips everything between.
    ASSERT_TRUE(file.Seek(1 << 20));
    const std::vector<uint8_t> block = Pattern(4 << 10);
    ASSERT_TRUE(file.Write(block.data(), block.size()));
    // A position that neither the write nor a look at the ranges would leave behind by chance; it
    // is checked at the end.
    ASSERT_TRUE(file.Seek(100));
    // Starts as the opposite of the expected answer, so a call that never set it would be noticed.
    bool hole = true;
    ASSERT_TRUE(file.HasHole(0, (1 << 20) + (4 << 10), &hole));
    EXPECT_FALSE(hole);
    // The data ends at 1 MiB + 4 KiB and this range reaches beyond that, so it has a part without
    // data.
    ASSERT_TRUE(file.HasHole(1 << 20, (1 << 20) + (8 << 10), &hole));
    EXPECT_TRUE(hole);
    ASSERT_TRUE(file.HasHole(64, 64, &hole));
    EXPECT_FALSE(hole);
    uint64_t position = 0;
    // A move by 0 reads the position without changing it.
    ASSERT_TRUE(file.SeekRelative(0, &position));
    EXPECT_EQ(position, 100u);
}

}  // namespace
}  // namespace clipwerk::platform
