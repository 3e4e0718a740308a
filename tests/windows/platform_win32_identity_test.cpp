// The Win32 backend's file identities and threads: two names of one file are found before
// either is written, letter case and the system's own name forms included; a detached thread
// runs its procedure.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/thread.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

// Takes the identities of differently spelled paths and compares them, first for a file that
// exists and then for one still to be made, where only the folder and the name can tell.
// Identify() records a failure along with the path and still returns an identity, so the
// comparisons after it go on. The thread test is separate and uses an event to learn that the
// procedure ran.
FileIdentity Identify(const std::string& path) {
    FileIdentity identity;
    EXPECT_TRUE(IdentifyFile(path, &identity)) << path;
    return identity;
}

TEST(Win32FileIdentity, NamesOfOneExistingFileMeet) {
    test::Win32TempFolder folder;
    File file;
    ASSERT_TRUE(
        file.Open(folder / "A.wav", Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    // The file is still open and shares nothing, so identifying it has to work without read or
    // write access to its data.
    const FileIdentity identity = Identify(folder / "A.wav");
    EXPECT_TRUE(identity.exists);
    EXPECT_EQ(Identify(folder / "a.WAV"), identity);
    // No folder "sub" is made; the pair "sub\.." drops out of the path by its text.
    EXPECT_EQ(Identify(folder / "sub\\..\\A.wav"), identity);
    std::string slashed = folder / "A.wav";
    for (char& c : slashed) {
        c = c == '\\' ? '/' : c;
    }
    EXPECT_EQ(Identify(slashed), identity);

    ASSERT_TRUE(
        file.Open(folder / "B.wav", Access::kWrite, Share::kNone, Disposition::kCreateAlways));
    EXPECT_NE(Identify(folder / "B.wav"), identity);
}

TEST(Win32FileIdentity, NamesOfOneFileToBeMadeMeet) {
    test::Win32TempFolder folder;
    const FileIdentity identity = Identify(folder / "New.wav");
    EXPECT_FALSE(identity.exists);
    // The name is kept in lower case, which is how New.wav and NEW.wav meet before there is a file
    // to ask about.
    EXPECT_EQ(identity.name, "new.wav");
    EXPECT_EQ(Identify(folder / "NEW.wav"), identity);
    EXPECT_EQ(Identify(folder / ".\\new.wav"), identity);
    EXPECT_EQ(Identify(folder / "new.wav."), identity);  // the system drops a trailing dot
    EXPECT_NE(Identify(folder / "other.wav"), identity);

    FileIdentity none;
    EXPECT_FALSE(IdentifyFile(folder / "missing\\a.wav", &none));
    EXPECT_FALSE(IdentifyFile("", &none));
}

TEST(Win32Thread, ADetachedThreadRunsItsProcedure) {
    struct Shared {
        std::atomic<int> value{0};
        HANDLE done = nullptr;
    } shared;
    // A manual-reset event stays set, so the wait succeeds even if the thread finishes first.
    shared.done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(shared.done, nullptr);
    ASSERT_TRUE(StartDetachedThread(
        [](void* raw) {
            auto* s = static_cast<Shared*>(raw);
            // Stored before the event is set, so whoever returns from the wait sees 42.
            s->value = 42;
            ::SetEvent(s->done);
        },
        &shared));
    // A detached thread cannot be joined. The limit of 30 seconds turns a thread that never runs
    // into a failure instead of a hang.
    ASSERT_EQ(::WaitForSingleObject(shared.done, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(shared.value.load(), 42);
    ::CloseHandle(shared.done);
}

}  // namespace
}  // namespace clipwerk::platform
