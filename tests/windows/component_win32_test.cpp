// The component over the Win32 backend, where Windows itself takes part: files that another
// process holds, and notifications that reach the client's own message loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clipwerk/wave_check.h"
#include "tests/support/test_env.h"
#include "tests/windows/win32_other_process.h"

namespace clipwerk::test {
namespace {

constexpr size_t kOneSecond = 44100 * 4;

struct Scene {
    TempDir dir;
    LogCapture log{dir};
    ObjectRef object;
    ClientWindow window;

    Scene() {
        window.Attach(object.get());
        WriteFile(dir.File("a.wav"),
                  CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(kOneSecond * 3, 1)));
        WriteFile(dir.File("b.wav"),
                  CanonicalWave(PcmFormat::Stereo44k(), PatternAudio(kOneSecond, 2)));
    }
    HRESULT Divide(const std::string& source, const std::vector<std::string>& outputs) {
        Bstr in(dir.File(source));
        std::vector<std::string> paths;
        for (const std::string& name : outputs) {
            paths.push_back(dir.File(name));
        }
        BstrArray names(paths);
        std::vector<ULONG> lengths(outputs.size(), 1000);
        lengths.back() = 0;
        return object->InitMultiDivideWave(in.get(), names.size(), names.data(), lengths.data());
    }
    HRESULT Combine(const std::vector<std::string>& inputs, const std::string& output) {
        std::vector<std::string> paths;
        for (const std::string& name : inputs) {
            paths.push_back(dir.File(name));
        }
        BstrArray names(paths);
        Bstr out(dir.File(output));
        return object->InitMultiCombineWave(names.data(), names.size(), out.get());
    }
    // Every file of the folder but the capture log, with its bytes.
    std::map<std::string, Bytes> Files() const {
        std::map<std::string, Bytes> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "capture.log") {
                files[name] = ReadFile(entry.path().string());
            }
        }
        return files;
    }
};

// Prepares and, when that succeeds, starts the job; its outcome as the progress query ends it.
HRESULT PrepareAndRun(Scene& scene, const std::function<HRESULT(Scene&)>& prepare, bool divide) {
    const HRESULT prepared = prepare(scene);
    if (FAILED(prepared)) {
        return prepared;
    }
    const HRESULT started = divide ? scene.object->DoMultiDivide() : scene.object->DoMultiCombine();
    return FAILED(started) ? started : WaitForJob(scene.object.get());
}

struct HeldCase {
    const char* name;
    const char* held;  // the file another process holds
    bool divide;
    std::function<HRESULT(Scene&)> prepare;
};

const HeldCase kHeldCases[] = {
    {"DivideSource", "a.wav", true,
     [](Scene& s) {
         return s.Divide("a.wav", {"p1.wav", "p2.wav"});
     }},
    {"InPlaceDivideSource", "a.wav", true,
     [](Scene& s) {
         return s.Divide("a.wav", {"a.wav", "p2.wav"});
     }},
    {"DivideOutput", "b.wav", true,
     [](Scene& s) {
         return s.Divide("a.wav", {"b.wav", "p2.wav"});
     }},
    {"CombineInput", "b.wav", false,
     [](Scene& s) {
         return s.Combine({"a.wav", "b.wav"}, "joined.wav");
     }},
    {"InPlaceCombineTarget", "a.wav", false,
     [](Scene& s) {
         return s.Combine({"a.wav", "b.wav"}, "a.wav");
     }},
    {"CombineOutput", "b.wav", false, [](Scene& s) { return s.Combine({"a.wav"}, "b.wav"); }},
};

class HeldElsewhere : public ::testing::TestWithParam<HeldCase> {};

// A sharing violation from another process refuses the job, and no file changes: the held
// file keeps its bytes, and no output appears.
TEST_P(HeldElsewhere, RefusesTheJobAndChangesNothing) {
    const HeldCase& param = GetParam();
    Scene scene;
    const auto before = scene.Files();
    HeldByAnotherProcess holder(scene.dir.File(param.held));
    ASSERT_TRUE(holder.holding());
    const HRESULT outcome = PrepareAndRun(scene, param.prepare, param.divide);
    EXPECT_TRUE(outcome == E_FAIL) << std::hex << outcome;
    EXPECT_TRUE(holder.Release());
    EXPECT_EQ(before, scene.Files());
    bool named = false;
    for (const std::string& line : scene.log.Lines()) {
        named = named || line.find(" 32") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the log names the sharing violation (32): "
                       << ::testing::PrintToString(scene.log.Lines());
}

INSTANTIATE_TEST_SUITE_P(Win32, HeldElsewhere, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The worker posts to the client's message-only window; the client's GetMessage loop on its
// own thread receives every notification in order, and the job ends after the last.
TEST(Win32Messages, ReachTheClientsGetMessageLoop) {
    Scene scene;
    ASSERT_EQ(S_OK, scene.Divide("a.wav", {"p1.wav", "p2.wav", "p3.wav"}));
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    std::vector<Posted> posted;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 30000, nullptr);
    MSG msg{};
    while (posted.size() < 3 && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) {
            break;
        }
        if (msg.hwnd == scene.window.hwnd()) {
            posted.push_back(Posted{msg.message, msg.wParam, msg.lParam});
        }
    }
    ::KillTimer(nullptr, timer);
    const std::vector<Posted> expected = {{kFileDoneMessage, NOTIFY_FILE_DONE, 1},
                                          {kFileDoneMessage, NOTIFY_FILE_DONE, 2},
                                          {kFileDoneMessage, NOTIFY_FILE_DONE, 3}};
    EXPECT_EQ(expected, posted);
    EXPECT_EQ(S_FALSE, WaitForJob(scene.object.get()));
    EXPECT_EQ(3 * kOneSecond, ReadIndependently(scene.dir.File("p1.wav")).audio.size() +
                                  ReadIndependently(scene.dir.File("p2.wav")).audio.size() +
                                  ReadIndependently(scene.dir.File("p3.wav")).audio.size());
}

// The job posts only to a window of this program: the broadcast handle and another process's
// window are refused in words, and the window set before stays the one that is told.
TEST(Win32Messages, OnlyAWindowOfThisProgramIsTold) {
    Scene scene;
    for (const HWND foreign : {HWND_BROADCAST, ::GetDesktopWindow()}) {
        EXPECT_EQ(E_INVALIDARG, scene.object->SetClientHwnd(foreign));
        IErrorInfo* info = nullptr;
        ASSERT_EQ(S_OK, ::GetErrorInfo(0, &info));
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, info->GetDescription(&text));
        EXPECT_EQ(0u, std::wstring(text).rfind(L"SetClientHwnd: the window is not one of this "
                                               L"program's own",
                                               0));
        ::SysFreeString(text);
        info->Release();
    }
    ASSERT_EQ(S_OK, scene.Divide("a.wav", {"p1.wav"}));
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    EXPECT_EQ(S_FALSE, WaitForJob(scene.object.get()));
    Posted done{};
    ASSERT_TRUE(scene.window.Wait(&done, 30000));
    EXPECT_EQ((Posted{kFileDoneMessage, NOTIFY_FILE_DONE, 1}), done);
}

// Names beyond ASCII, astral ones included, reach the system as the client wrote them: the
// pieces appear under exactly those names and hold the source's audio.
TEST(Win32Names, NonAsciiAndAstralNamesDivideAndCombine) {
    Scene scene;
    const std::string source = "Möbius \xF0\x9D\x84\x9E.wav";  // U+1D11E, a surrogate pair
    WriteFile(scene.dir.File(source), ReadFile(scene.dir.File("a.wav")));
    const std::vector<std::string> pieces = {"über 1.wav", "日本語 2.wav",
                                             "\xF0\x9F\x8E\xB5 3.wav"};
    ClipwerkWaveInspection inspection{};
    inspection.size = sizeof inspection;
    ASSERT_EQ(S_OK, ClipwerkInspectWave(scene.dir.File(source).c_str(), &inspection));
    EXPECT_EQ(1, inspection.opened);
    EXPECT_EQ(CLIPWERK_WAVE_ACCEPTED, inspection.verdict)
        << "the inspection reads the name as UTF-8";
    ASSERT_EQ(S_OK, scene.Divide(source, pieces));
    ASSERT_EQ(S_OK, scene.object->DoMultiDivide());
    ASSERT_EQ(S_FALSE, WaitForJob(scene.object.get()))
        << ::testing::PrintToString(scene.log.Lines());
    const Bytes audio = PatternAudio(kOneSecond * 3, 1);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const IndependentRead read = ReadIndependently(scene.dir.File(pieces[i]));
        ASSERT_TRUE(read.ok) << pieces[i] << ": " << read.error;
        EXPECT_EQ(Bytes(audio.begin() + i * kOneSecond, audio.begin() + (i + 1) * kOneSecond),
                  read.audio);
    }
    ASSERT_EQ(S_OK, scene.Combine(pieces, "\xF0\x9D\x84\x9E joined.wav"));
    ASSERT_EQ(S_OK, scene.object->DoMultiCombine());
    ASSERT_EQ(S_FALSE, WaitForJob(scene.object.get()))
        << ::testing::PrintToString(scene.log.Lines());
    EXPECT_EQ(ReadFile(scene.dir.File("a.wav")),
              ReadFile(scene.dir.File("\xF0\x9D\x84\x9E joined.wav")));
}

struct InspectionCase {
    const char* name;
    // What the inspection meets in `dir`: the name given to it.
    std::function<std::string(const TempDir& dir)> make;
    DWORD error;
    int folder = 0;
    bool held = false;  // by another process, which writes it
};

void PrintTo(const InspectionCase& value, std::ostream* out) { *out << value.name; }

class Win32Inspection : public ::testing::TestWithParam<InspectionCase> {};

// An inspection that cannot open the file hands up the Win32 code, as the component's own opens
// do, and says whether the name is a folder, which the system refuses as a denied access.
TEST_P(Win32Inspection, HandsUpTheSystemsCode) {
    Scene scene;
    const std::string path = GetParam().make(scene.dir);
    const auto before = scene.Files();
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    {
        std::unique_ptr<HeldByAnotherProcess> holder;
        if (GetParam().held) {
            holder = std::make_unique<HeldByAnotherProcess>(path);
            ASSERT_TRUE(holder->holding());
        }
        EXPECT_EQ(E_FAIL, ClipwerkInspectWave(path.c_str(), &seen));
    }
    EXPECT_EQ(0, seen.opened);
    EXPECT_EQ(GetParam().error, static_cast<DWORD>(seen.openError));
    EXPECT_EQ(GetParam().folder, seen.openFolder);
    EXPECT_EQ(before, scene.Files());
}

const InspectionCase kInspectionCases[] = {
    {.name = "Missing",
     .make = [](const TempDir& d) { return d.File("missing.wav"); },
     .error = ERROR_FILE_NOT_FOUND},
    {.name = "Folder",
     .make = [](const TempDir& d) { return d.path(); },
     .error = ERROR_ACCESS_DENIED,
     .folder = 1},
    {.name = "NoSuchFolder",
     .make = [](const TempDir& d) { return d.File("none\\a.wav"); },
     .error = ERROR_PATH_NOT_FOUND},
    {.name = "HeldByAnotherProcess",
     .make = [](const TempDir& d) { return d.File("a.wav"); },
     .error = ERROR_SHARING_VIOLATION,
     .held = true},
    {.name = "Device",
     .make = [](const TempDir&) { return std::string("NUL"); },
     .error = ERROR_INVALID_PARAMETER},
};

INSTANTIATE_TEST_SUITE_P(Win32, Win32Inspection, ::testing::ValuesIn(kInspectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
