// File handles: the basic operations, files that are not regular files, and the share modes that
// keep an open source from being emptied by an output that names it another way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/last_error.h"
#include "platform/volume.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using platform::Access;
using platform::Disposition;
using platform::File;
using platform::Share;

// Tests File against the real file system, with this 4096-byte pattern as the content that must
// survive or be changed in a known way. The first tests follow position, size and error code
// through single handles; later ones open a second handle on the same file and expect EBUSY when
// the access of one is not shared by the other. SharedSource keeps a reader open for that purpose,
// and its parameterized form tries several names for the source with several ways of writing. The
// last tests compare file identities and look for ranges that were never written. Results are
// mostly read back through the ReadFile helper instead of the handle under test.
const Bytes kContent = PatternAudio(4096, 7);

TEST(File, WriteSeekReadTruncateSizeFlush) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    File file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(path, Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write(kContent.data(), kContent.size()));
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(kContent.size(), size);

    ASSERT_TRUE(file.Seek(100));
    uint64_t position = 0;
    // A relative seek reports the resulting position: 100 - 40 = 60, so the read below returns
    // bytes 60 to 69.
    ASSERT_TRUE(file.SeekRelative(-40, &position));
    EXPECT_EQ(60u, position);
    Bytes got(10);
    size_t count = 0;
    ASSERT_TRUE(file.Read(got.data(), got.size(), &count));
    ASSERT_EQ(10u, count);
    EXPECT_EQ(Bytes(kContent.begin() + 60, kContent.begin() + 70), got);
    // A step of 0 moves nothing and serves to ask for the position, here 60 + 10 = 70.
    ASSERT_TRUE(file.SeekRelative(0, &position));
    EXPECT_EQ(70u, position);

    // Truncate takes no size and cuts at the current position, so the seek has to come first.
    ASSERT_TRUE(file.Seek(1000));
    ASSERT_TRUE(file.Truncate());
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(1000u, size);
    ASSERT_TRUE(file.Seek(0));
    Bytes all(2000);
    ASSERT_TRUE(file.Read(all.data(), all.size(), &count));
    EXPECT_EQ(1000u, count) << "a read at the end returns what there is";
    // At the end a read still succeeds, with a count of 0; a caller has to look at the count to
    // notice the end of the file.
    ASSERT_TRUE(file.Read(all.data(), all.size(), &count));
    EXPECT_EQ(0u, count);
    ASSERT_TRUE(file.Flush());
    ASSERT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Bytes(kContent.begin(), kContent.begin() + 1000), ReadFile(path));
}

TEST(File, PositionsBeyondFourGigabytesAreKept) {
    TempDir dir;
    File file;
    ASSERT_TRUE(
        file.Open(dir.File("big"), Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    // 4294967306, which would come back as 10 if the position passed through 32 bits anywhere.
    const uint64_t far = (uint64_t{1} << 32) + 10;
    ASSERT_TRUE(file.Seek(far));
    uint64_t position = 0;
    ASSERT_TRUE(file.SeekRelative(0, &position));
    EXPECT_EQ(far, position);
    // The target would be -1. A position before the start is refused with EINVAL.
    EXPECT_FALSE(file.SeekRelative(-static_cast<int64_t>(far) - 1, &position));
    EXPECT_EQ(EINVAL, platform::GetLastError());
}

TEST(File, CreateAlwaysEmptiesAnExistingFileAndOpenExistingKeepsIt) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    WriteFile(path, kContent);
    File file;
    ASSERT_TRUE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(kContent.size(), size);
    // The handle is still open from above. Its own read share does not stand in the way of the new
    // open, although that one shares nothing.
    ASSERT_TRUE(file.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    ASSERT_TRUE(file.Size(&size));
    EXPECT_EQ(0u, size);
}

TEST(File, FailuresLeaveTheErrorCode) {
    TempDir dir;
    File file;
    EXPECT_FALSE(
        file.Open(dir.File("missing"), Access::kRead, Share::kRead, Disposition::kOpenExisting));
    EXPECT_EQ(ENOENT, platform::GetLastError());
    EXPECT_FALSE(file.IsOpen());
    // kOpenExisting must not create the file it failed to find.
    EXPECT_FALSE(FileExists(dir.File("missing")));

    const char byte = 0;
    size_t got = 0;
    EXPECT_FALSE(file.Write(&byte, 1)) << "a handle that is none";
    EXPECT_EQ(EBADF, platform::GetLastError());
    char buffer[4];
    EXPECT_FALSE(file.Read(buffer, sizeof buffer, &got));
    EXPECT_TRUE(file.Close()) << "closing none is harmless";

    const std::string path = dir.File("ro");
    WriteFile(path, kContent);
    ASSERT_TRUE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    EXPECT_FALSE(file.Write(&byte, 1));
    // Writing through a handle opened for reading gives the same code as writing through no
    // handle, so EBADF alone does not tell the two apart.
    EXPECT_EQ(EBADF, platform::GetLastError());
    EXPECT_EQ(kContent, ReadFile(path));
}

TEST(File, NameWithAnEmbeddedNulOpensNothing) {
    TempDir dir;
    const std::string path = dir.File("a.wav");
    WriteFile(path, kContent);
    File file;
    // The length 5 is given because the literal would otherwise end at its leading NUL. A system
    // call that takes a C string would see only the path of a.wav, and kCreateAlways would then
    // empty that file.
    const std::string name = path + std::string("\0.txt", 5);
    EXPECT_FALSE(file.Open(name, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_EQ(EINVAL, platform::GetLastError());
    EXPECT_EQ(kContent, ReadFile(path)) << "the name before the NUL is another file";
}

// A directory or a FIFO is never taken for a file, and a FIFO without a writer does not block.
struct NotAFileCase {
    const char* name;
    Access access;
    Disposition disposition;
};

class NotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFile, DirectoryAndFifoFailCleanly) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string directory = dir.File("folder");
    ASSERT_EQ(0, ::mkdir(directory.c_str(), 0700));
    ::alarm(60);  // a blocked open ends the program instead of hanging the run
    for (const std::string& path : {fifo, directory}) {
        File file;
        // Cleared so that the code checked below must come from this open. Only a nonzero value is
        // expected, since the cause differs with the kind of object and the mode.
        platform::SetLastError(0);
        // POSIX lets a non-blocking open of a FIFO for reading succeed without a writer, so in
        // that case the refusal has to come from looking at what was opened.
        EXPECT_FALSE(file.Open(path, GetParam().access, Share::kNone, GetParam().disposition))
            << path;
        EXPECT_NE(0, platform::GetLastError()) << path;
        EXPECT_FALSE(file.IsOpen()) << path;
    }
    ::alarm(0);
    // Both objects must still be what they were: a create mode may not put a regular file in their
    // place.
    struct stat info {};
    ASSERT_EQ(0, ::stat(fifo.c_str(), &info));
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(0, ::stat(directory.c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NotAFile,
    ::testing::Values(NotAFileCase{"Read", Access::kRead, Disposition::kOpenExisting},
                      NotAFileCase{"Write", Access::kWrite, Disposition::kOpenExisting},
                      NotAFileCase{"ReadWrite", Access::kReadWrite, Disposition::kOpenExisting},
                      NotAFileCase{"Create", Access::kWrite, Disposition::kCreateAlways},
                      NotAFileCase{"CreateReadWrite", Access::kReadWrite,
                                   Disposition::kCreateAlways}),
    [](const auto& info) { return info.param.name; });

// A source held open for reading, shared for reading only, and the name an output reaches it by.
class SharedSource : public ::testing::Test {
protected:
    // The source must exist before the reader opens it, because kOpenExisting creates nothing.
    void SetUp() override {
        WriteFile(source_, kContent);
        ASSERT_TRUE(reader_.Open(source_, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    }

    void ExpectUnchanged() const {
        EXPECT_EQ(kContent.size(), FileSize(source_));
        EXPECT_EQ(kContent, ReadFile(source_));
    }

    TempDir dir_;
    // Built from dir_, so it has to be declared after it.
    const std::string source_ = dir_.File("source.wav");
    File reader_;
};

// A way to reach the source by some name. The function gets the temporary folder and the source
// path; if the name it returns is empty, the test stops at its assertion.
struct Alias {
    const char* name;
    std::function<std::string(const TempDir&, const std::string&)> make;
};

struct WriterMode {
    const char* name;
    Access access;
    Disposition disposition;
};

// Takes the parameter interface beside the fixture, so that SharedSource itself stays usable for
// plain TEST_F cases. Four aliases and four modes give 16 cases.
class SharedSourceAlias : public SharedSource,
                          public ::testing::WithParamInterface<std::tuple<Alias, WriterMode>> {};

std::string SameName(const TempDir&, const std::string& source) { return source; }

// A hard link is a second name of equal standing, with no link to resolve. Comparing paths, even
// resolved ones, would miss it; only the identity of the file shows the conflict.
std::string HardLink(const TempDir& dir, const std::string& source) {
    const std::string link = dir.File("hard.wav");
    return ::link(source.c_str(), link.c_str()) == 0 ? link : "";
}

// The link's own path differs from the source; the conflict appears only once the link is
// followed.
std::string SymbolicLink(const TempDir& dir, const std::string& source) {
    const std::string link = dir.File("soft.wav");
    return ::symlink(source.c_str(), link.c_str()) == 0 ? link : "";
}

// The folder sub has to exist, because the system walks through it before it takes the step back
// up. The doubled slash and the "." step change nothing, so the path ends at source.wav in the
// temporary folder.
std::string DottedPath(const TempDir& dir, const std::string&) {
    ::mkdir(dir.File("sub").c_str(), 0700);
    return dir.path() + "//sub/.././source.wav";
}

// Runs in two halves. While the reader lives, the open must fail with EBUSY and the content must
// stay, which for kCreateAlways means that the share check comes before the emptying. Then the
// same writer opens the same name after the reader has closed, which shows that the share alone
// caused the refusal and that the failed open left no claim behind.
TEST_P(SharedSourceAlias, WriterIsRefusedBeforeAnyByteChanges) {
    const auto& [alias, mode] = GetParam();
    std::string name = alias.make(dir_, source_);
    ASSERT_FALSE(name.empty());
    File writer;
    EXPECT_FALSE(writer.Open(name, mode.access, Share::kNone, mode.disposition));
    EXPECT_EQ(EBUSY, platform::GetLastError());
    EXPECT_FALSE(writer.IsOpen());
    ExpectUnchanged();

    ASSERT_TRUE(reader_.Close());
    ASSERT_TRUE(writer.Open(name, mode.access, Share::kNone, mode.disposition))
        << "the file is free once the reader has closed";
    const uint8_t byte = 0x5A;
    ASSERT_TRUE(writer.Write(&byte, 1));
    ASSERT_TRUE(writer.Close());
    Bytes expected = kContent;
    // kCreateAlways leaves a file of one byte, while kOpenExisting starts at position 0 and
    // replaces the first of the 4096 bytes. Both are checked under the source's own name,
    // whichever alias was written through.
    if (mode.disposition == Disposition::kCreateAlways) {
        expected.clear();
        expected.push_back(byte);
    } else {
        expected[0] = byte;
    }
    EXPECT_EQ(expected, ReadFile(source_));
}

INSTANTIATE_TEST_SUITE_P(
    AllNames, SharedSourceAlias,
    ::testing::Combine(
        ::testing::Values(Alias{"SameName", SameName}, Alias{"HardLink", HardLink},
                          Alias{"SymbolicLink", SymbolicLink}, Alias{"DottedPath", DottedPath}),
        ::testing::Values(WriterMode{"Write", Access::kWrite, Disposition::kOpenExisting},
                          WriterMode{"ReadWrite", Access::kReadWrite, Disposition::kOpenExisting},
                          WriterMode{"CreateAlways", Access::kWrite, Disposition::kCreateAlways},
                          WriterMode{"CreateAlwaysReadWrite", Access::kReadWrite,
                                     Disposition::kCreateAlways})),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here and needs unique names,
        // such as HardLink_CreateAlways.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(SharedSource, RelativeNameFromTheSourceFolderIsRefused) {
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the open's result is checked.
    const std::string previous = platform::CurrentDirectory();
    ASSERT_EQ(0, ::chdir(dir_.path().c_str()));
    File writer;
    const bool opened =
        writer.Open("source.wav", Access::kWrite, Share::kNone, Disposition::kCreateAlways);
    // Taken at once, because Close and chdir may overwrite the last error.
    const int error = platform::GetLastError();
    writer.Close();
    ASSERT_EQ(0, ::chdir(previous.c_str()));
    EXPECT_FALSE(opened);
    EXPECT_EQ(EBUSY, error);
    ExpectUnchanged();
}

TEST_F(SharedSource, OtherReadersThatShareReadingMayOpen) {
    File second;
    EXPECT_TRUE(second.Open(source_, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    File exclusive;
    EXPECT_FALSE(exclusive.Open(source_, Access::kRead, Share::kNone, Disposition::kOpenExisting))
        << "a reader that shares nothing cannot join a live reader";
    EXPECT_EQ(EBUSY, platform::GetLastError());
    // Both readers have to close, since either one alone would still refuse an open that shares
    // nothing.
    ASSERT_TRUE(second.Close());
    ASSERT_TRUE(reader_.Close());
    EXPECT_TRUE(exclusive.Open(source_, Access::kRead, Share::kNone, Disposition::kOpenExisting));
}

TEST_F(SharedSource, MovedHandleKeepsTheShareAndReleasesItOnce) {
    File moved(std::move(reader_));
    // Reads the moved-from handle on purpose: it must count as closed.
    EXPECT_FALSE(reader_.IsOpen());
    File writer;
    EXPECT_FALSE(writer.Open(source_, Access::kWrite, Share::kNone, Disposition::kOpenExisting));
    File assigned;
    // The share follows the handle through construction and assignment. The writer stays refused
    // until assigned closes and then succeeds, so the two emptied handles keep no claim of their
    // own.
    assigned = std::move(moved);
    EXPECT_FALSE(writer.Open(source_, Access::kWrite, Share::kNone, Disposition::kOpenExisting));
    ASSERT_TRUE(assigned.Close());
    EXPECT_TRUE(writer.Open(source_, Access::kWrite, Share::kNone, Disposition::kOpenExisting));
}

TEST(ExclusiveWriter, RefusesEveryOtherOpen) {
    TempDir dir;
    const std::string path = dir.File("out.wav");
    File writer;
    ASSERT_TRUE(writer.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    ASSERT_TRUE(writer.Write(kContent.data(), kContent.size()));
    File other;
    // Refused although this reader shares reading: the writer shares nothing, and both sides have
    // to agree.
    EXPECT_FALSE(other.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    EXPECT_FALSE(other.Open(path, Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_EQ(EBUSY, platform::GetLastError());
    // The refused kCreateAlways open has not emptied the file.
    EXPECT_EQ(kContent.size(), FileSize(path));
}

TEST(SameFile, LinksAndPathFormsLeadToOneFile) {
    TempDir dir;
    const std::string path = dir.File("a.wav");
    WriteFile(path, kContent);
    WriteFile(dir.File("b.wav"), kContent);
    ASSERT_EQ(0, ::link(path.c_str(), dir.File("hard").c_str()));
    ASSERT_EQ(0, ::symlink(path.c_str(), dir.File("soft").c_str()));
    EXPECT_TRUE(platform::SameFile(path, dir.File("hard")));
    EXPECT_TRUE(platform::SameFile(path, dir.File("soft")));
    EXPECT_TRUE(platform::SameFile(path, dir.path() + "/./a.wav"));
    // b.wav holds the same bytes, so equal content does not make two names one file.
    EXPECT_FALSE(platform::SameFile(path, dir.File("b.wav")));
    EXPECT_FALSE(platform::SameFile(path, dir.File("missing")));
}

// A held handle is what every name of its file leads to, and no longer what its name leads to
// once another file is renamed over that name.
TEST(FileIdentity, AHandleIsWhatItsNamesLeadToUntilOneIsRenamedOver) {
    TempDir dir;
    const std::string path = dir.File("a.wav");
    WriteFile(path, kContent);
    WriteFile(dir.File("b.wav"), kContent);
    ASSERT_EQ(0, ::link(path.c_str(), dir.File("hard").c_str()));
    ASSERT_EQ(0, ::symlink(path.c_str(), dir.File("soft").c_str()));
    File file;
    ASSERT_TRUE(file.Open(path, Access::kRead, Share::kRead, Disposition::kOpenExisting));
    platform::FileIdentity held;
    ASSERT_TRUE(file.Identity(&held));
    EXPECT_TRUE(held.exists);
    for (const std::string& name : {path, dir.File("hard"), dir.File("soft")}) {
        platform::FileIdentity named;
        ASSERT_TRUE(platform::IdentifyFile(name, &named)) << name;
        EXPECT_EQ(held, named) << name;
    }
    // Rename only changes what the name leads to. The first file lives on through the handle and
    // the hard link, while path now leads to the file that was b.wav; their contents are equal, so
    // only the identities differ.
    ASSERT_EQ(0, ::rename(dir.File("b.wav").c_str(), path.c_str()));
    platform::FileIdentity now;
    ASSERT_TRUE(platform::IdentifyFile(path, &now));
    EXPECT_NE(held, now);
    platform::FileIdentity stillHeld;
    ASSERT_TRUE(file.Identity(&stillHeld));
    EXPECT_EQ(held, stillHeld);
}

// The range runs from `from` up to but not including `to`: 0 to 8 KiB counts as written although
// the hole begins at byte 8192.
struct HoleCase {
    const char* name;
    uint64_t from;
    uint64_t to;
    bool hole;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const HoleCase& value, std::ostream* out) { *out << value.name; }

class FileHoles : public ::testing::TestWithParam<HoleCase> {};

// 64 KiB written, cut to 8 KiB by another handle, then 4 KiB written at 1 MiB through the first:
// the bytes between read as zeros though nothing wrote them. The look keeps the position.
TEST_P(FileHoles, AreFoundWhereNothingWasWritten) {
    constexpr uint64_t kFar = 1 << 20;
    TempDir dir;
    const std::string path = dir.File("cut.wav");
    File file;
    ASSERT_TRUE(file.Open(path, Access::kReadWrite, Share::kNone, Disposition::kCreateAlways));
    const Bytes block = PatternAudio(64 << 10, 3);
    ASSERT_TRUE(file.Write(block.data(), block.size()));
    ASSERT_TRUE(file.Flush());
    // Cuts the file by its path, behind the handle's back; the handle's position stays at 64 KiB,
    // so the seek to kFar is explicit.
    ASSERT_EQ(0, ::truncate(path.c_str(), 8 << 10));
    ASSERT_TRUE(file.Seek(kFar));
    ASSERT_TRUE(file.Write(block.data(), 4 << 10));
    ASSERT_TRUE(file.Seek(100));
    // Starts as the opposite of the expected answer, so a call that succeeds without setting it
    // fails the test.
    bool hole = !GetParam().hole;
    ASSERT_TRUE(file.HasHole(GetParam().from, GetParam().to, &hole));
    EXPECT_EQ(GetParam().hole, hole);
    uint64_t position = 0;
    ASSERT_TRUE(file.SeekRelative(0, &position));
    EXPECT_EQ(100u, position);
}

// The file has data from 0 to 8 KiB, a hole up to 1 MiB, then data for 4 KiB, where it ends. Bytes
// past the end count as a hole, so 1 MiB to 1 MiB + 8 KiB has one in its second half. An empty
// range has none, even in the middle of the hole.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FileHoles,
    ::testing::Values(HoleCase{"WrittenBeforeTheCut", 0, 8 << 10, false},
                      HoleCase{"WrittenAfterTheCut", 1 << 20, (1 << 20) + (4 << 10), false},
                      HoleCase{"AcrossTheCut", 0, (1 << 20) + (4 << 10), true},
                      HoleCase{"InsideTheHole", 64 << 10, 128 << 10, true},
                      HoleCase{"PastTheEnd", 1 << 20, (1 << 20) + (8 << 10), true},
                      HoleCase{"WhollyPastTheEnd", 2 << 20, 3 << 20, true},
                      HoleCase{"Empty", 64 << 10, 64 << 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
