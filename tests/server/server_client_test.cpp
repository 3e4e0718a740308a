// A client that knows the library only by its registration registers it, creates the object
// by its program identifier and runs a divide and a combine through the virtual table and by
// name through IDispatch; the files it makes are checked here with an independent reader.
#include <gtest/gtest.h>

#include "clipwerk/client.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/posix/registry_file.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// The -1 stays when the pipe cannot be opened. Otherwise status is the raw value from pclose,
// which is 0 only when the command exited with 0.
struct ClientResult {
    int status = -1;
    std::vector<std::string> lines;
};

ClientResult RunClient(const std::string& source, const std::string& outDir) {
    ClientResult result;
    // The macros are string literals joined at compile time, and the single quotes keep a path
    // with spaces together as one shell argument.
    const std::string command = "'" CLIPWERK_SERVER_CLIENT "' '" CLIPWERK_SERVER_LIBRARY "' '" +
                                source + "' '" + outDir + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        // fgets keeps the newline, which is dropped so that lines compare with plain text; a last
        // line without one is kept whole.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        result.lines.push_back(text);
    }
    result.status = ::pclose(pipe);
    return result;
}

TEST(ServerClient, DividesAndCombinesThroughTheRegistryByTableAndByName) {
    TempDir dir;
    // The path reaches the client through the environment, which the process started by popen
    // inherits. The variable is removed right after the run so that later tests do not see it.
    const std::string registry = dir.File("registry.reg");
    ::setenv("CLIPWERK_REGISTRY", registry.c_str(), 1);
    const PcmFormat format = PcmFormat::Stereo44k();
    // One second of audio plus 11 more blocks, so the length is not a round number of seconds and
    // a lost tail would show.
    const Bytes audio = PatternAudio(format.avgBytesPerSec + format.blockAlign * 11);
    const std::string source = dir.File("source.wav");
    WriteFile(source, CanonicalWave(format, audio));

    const ClientResult run = RunClient(source, dir.path());
    ::unsetenv("CLIPWERK_REGISTRY");
    ASSERT_EQ(0, run.status) << ::testing::PrintToString(run.lines);

    const std::string done =
        std::to_string(kFileDoneMessage) + " " + std::to_string(NOTIFY_FILE_DONE);
    // Compared as a whole, so a missing, extra or reordered message fails the test as much as a
    // wrong one does.
    const std::vector<std::string> expected = {
        "server " CLIPWERK_SERVER_LIBRARY,
        "table " + done + " 1",
        "table " + done + " 2",
        "name " + done + " 1",
        "name " + done + " 2",
        "done",
    };
    EXPECT_EQ(expected, run.lines);

    // 500 ms of frames, rounded down to a multiple of the block align as the divide plans it.
    const size_t frames = format.sampleRate / 2 / format.blockAlign * format.blockAlign;
    // With a sample rate of 44100 and a block align of 4, 22050 / 4 * 4 gives 22048 frames, so the
    // first piece is 22048 * 4 = 88192 bytes.
    const size_t firstPiece = frames * format.blockAlign;
    // The way is also the stem of the file names: table1.wav and table2.wav are the pieces and
    // table.wav is the combined file.
    for (const char* way : {"table", "name"}) {
        const IndependentRead first = ReadIndependently(dir.File(std::string(way) + "1.wav"));
        const IndependentRead second = ReadIndependently(dir.File(std::string(way) + "2.wav"));
        const IndependentRead joined = ReadIndependently(dir.File(std::string(way) + ".wav"));
        ASSERT_TRUE(first.ok && second.ok && joined.ok) << way;
        EXPECT_EQ(Bytes(audio.begin(), audio.begin() + firstPiece), first.audio) << way;
        // Starts exactly where the first piece ended, so together the two checks prove that no
        // byte is lost or repeated at the cut.
        EXPECT_EQ(Bytes(audio.begin() + firstPiece, audio.end()), second.audio) << way;
        EXPECT_EQ(audio, joined.audio) << way;
        EXPECT_EQ(2, joined.channels);
        EXPECT_EQ(44100, joined.rate);
    }
}

// The helper's answers when the registration is missing or points at the wrong library.
TEST(ServerClientHelper, ReportsEachBrokenLinkOfTheRegistration) {
    TempDir dir;
    const std::string registry = dir.File("registry.reg");
    ::setenv("CLIPWERK_REGISTRY", registry.c_str(), 1);
    const std::string clsidText = "{6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61}";
    const std::string server = "HKEY_CLASSES_ROOT\\CLSID\\" + clsidText + "\\InprocServer32";
    CLSID clsid{};
    // Only the braced text form is parsed here: null is a bad argument, and a program identifier
    // is a malformed class string, not something to look up.
    EXPECT_EQ(E_INVALIDARG, ClipwerkCLSIDFromString(nullptr, &clsid));
    EXPECT_EQ(CO_E_CLASSSTRING, ClipwerkCLSIDFromString("ClipwerkLib.Clipwerk", &clsid));
    ASSERT_EQ(S_OK, ClipwerkCLSIDFromString(clsidText.c_str(), &clsid));
    EXPECT_TRUE(IsEqualGUID(CLSID_Clipwerk, clsid));

    struct Case {
        const char* name;
        std::optional<std::string> library;  // the InprocServer32 value; none: no key
        HRESULT expected;
    };
    // NoServerKey and EmptyPath tell an absent key from one with an empty value, and both count as
    // not registered. NoServerKey comes first, before any case has written the server key to the
    // shared file.
    const std::vector<Case> cases = {
        {"NoServerKey", std::nullopt, REGDB_E_CLASSNOTREG},
        {"EmptyPath", std::string(), REGDB_E_CLASSNOTREG},
        {"MissingLibrary", dir.File("absent.so"), CO_E_DLLNOTFOUND},
        {"NotAServer", CaptureModulePath(), CO_E_ERRORINDLL},
        {"TheServer", std::string(CLIPWERK_SERVER_LIBRARY), S_OK},
    };
    for (const Case& c : cases) {
        platform::RegistryFile file(registry);
        file.Set("HKEY_CLASSES_ROOT\\ClipwerkLib.Clipwerk\\CLSID", "", clsidText);
        if (c.library) {
            file.Set(server, "", *c.library);
        }
        ASSERT_TRUE(file.Save());
        // The pointer starts out non-null, here as its own address, so the null check after a
        // failure proves that the call cleared it.
        void* object = &object;
        EXPECT_EQ(c.expected,
                  ClipwerkCreateFromName("ClipwerkLib.Clipwerk", IID_IClipwerk, &object))
            << c.name;
        // A successful answer is also put to use: a fresh object reports its starting value of 50,
        // which shows that the pointer really leads to a working IClipwerk.
        if (c.expected == S_OK) {
            ASSERT_NE(nullptr, object);
            ULONG floor = 0;
            EXPECT_EQ(S_OK, static_cast<IClipwerk*>(object)->GetAutoStopRemainSize(&floor));
            EXPECT_EQ(50u, floor);
            static_cast<IClipwerk*>(object)->Release();
        } else {
            EXPECT_EQ(nullptr, object) << c.name;
        }
    }
    // Comes after the last Release, since the server answers that it cannot be unloaded while an
    // object lives.
    ClipwerkFreeUnusedLibraries();
    ::unsetenv("CLIPWERK_REGISTRY");
}

}  // namespace
}  // namespace clipwerk::test
