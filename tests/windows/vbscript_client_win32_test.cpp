// ClipwerkLib as a VBScript or JScript client meets it: the DLL registered by regsvr32, the
// script (clipwerk_test.vbs, and for IClipwerkFrames clipwerk_frames_test.vbs and .js) run by the
// system's cscript, which creates the object by its ProgID and checks every step itself; its
// exit code names the first step that failed. The files it made are then read by the system's
// RIFF reader.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Widens byte by byte and turns each slash into a backslash, so "C:/out/a.dll" becomes
// "C:\out\a.dll". No UTF-8 is decoded here, unlike in Wide, so only ASCII characters are sure to
// come through unchanged.
std::wstring Windows(const char* path) {
    std::wstring wide;
    for (const char* p = path; *p != 0; ++p) {
        // The step through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would
        // extend its sign to 0xFFE9.
        wide.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    return wide;
}

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted into the result; empty text measures 0 and gives an empty string.
std::wstring Wide(const std::string& text) {
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

// When `started` is false, `output` holds the reason instead of the program's text. `exitCode` is
// 0 by default, so it means success only together with `ended`.
struct Outcome {
    bool started = false;
    bool ended = false;
    DWORD exitCode = 0;
    std::string output;
};

// Runs `commandLine` with its output in `outputFile`, waiting up to `timeoutMs`.
Outcome RunProgram(std::wstring commandLine, const std::wstring& outputFile, DWORD timeoutMs) {
    Outcome run;
    // The handle must be inheritable here and inheritance switched on in CreateProcessW; without
    // either, the child could not write to the file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = ::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        run.output = "no output file: " + std::to_string(::GetLastError());
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, hence the parameter by value and data().
    // With no application name, the program is found by the first word of the line.
    run.started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != 0;
    // Saved before CloseHandle, which may replace the last error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(out);
    if (!run.started) {
        run.output = "not started: " + std::to_string(error);
        return run;
    }
    run.ended = ::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    // Termination is only requested by the first call; the second wait lets the process really be
    // gone before its exit code and output are read.
    if (!run.ended) {
        ::TerminateProcess(process.hProcess, 255);
        ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::ifstream file(std::filesystem::path(outputFile), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    run.output = text.str();
    return run;
}

class VBScriptClient : public ::testing::Test {
protected:
    void SetUp() override {
        const Outcome run = RunProgram(L"regsvr32.exe /s \"" + dll_ + L"\"",
                                       Wide(dir_.File("regsvr32.txt")), 60000);
        // This also catches a program that never started: `ended` is then still false and the
        // output tells why.
        ASSERT_TRUE(run.ended) << run.output;
        ASSERT_EQ(0u, run.exitCode) << "regsvr32 /s failed: " << run.output;
        // GoogleTest runs TearDown even after a fatal failure in SetUp; the flag limits the
        // unregistering to a registration that succeeded.
        registered_ = true;
    }
    void TearDown() override {
        if (registered_) {
            const Outcome run = RunProgram(L"regsvr32.exe /u /s \"" + dll_ + L"\"",
                                           Wide(dir_.File("unregsvr32.txt")), 60000);
            EXPECT_TRUE(run.ended) << run.output;
            EXPECT_EQ(0u, run.exitCode) << "regsvr32 /u /s failed: " << run.output;
        }
    }

    // 3 s of 8 kHz mono audio in source.wav; the script run on the folder, every step passed.
    Bytes RunScript(const char* script) {
        const PcmFormat format = PcmFormat::Mono(8000);
        Bytes audio = PatternAudio(format.blockAlign * format.sampleRate * 3);
        WriteFile(dir_.File("source.wav"), CanonicalWave(format, audio));
        const Outcome run = RunProgram(
            L"cscript.exe //nologo \"" + Windows(script) + L"\" \"" + Wide(dir_.path()) + L"\"",
            Wide(dir_.File("cscript.txt")), 120000);
        EXPECT_TRUE(run.started) << run.output;
        std::printf("%s", run.output.c_str());  // the script's steps, in the test's log
        EXPECT_TRUE(run.ended) << "the script did not end: " << run.output;
        EXPECT_EQ(0u, run.exitCode) << "the script stopped at this step: " << run.output;
        EXPECT_NE(std::string::npos, run.output.find(" steps passed"))
            << "the script ended early: " << run.output;
        return audio;
    }

    // The pieces' frames as the system's reader counts them, and their audio joined.
    Bytes Pieces(const std::vector<std::string>& names, const std::vector<uint64_t>& frames) {
        Bytes joined;
        for (size_t i = 0; i < names.size(); ++i) {
            const IndependentRead read = ReadIndependently(dir_.File(names[i]));
            EXPECT_TRUE(read.ok) << names[i] << ": " << read.error;
            EXPECT_EQ(frames[i], read.frames) << names[i];
            joined.insert(joined.end(), read.audio.begin(), read.audio.end());
        }
        return joined;
    }

    TempDir dir_;
    const std::wstring dll_ = Windows(CLIPWERK_DLL);
    bool registered_ = false;
};

TEST_F(VBScriptClient, DividesAndCombinesByNameWithArrayLists) {
    const Bytes audio = RunScript(CLIPWERK_VBSCRIPT);
    ASSERT_FALSE(HasFailure());

    const uint64_t frames[] = {8000, 10000, 6000};
    Bytes joined;
    for (int i = 0; i < 3; ++i) {
        const IndependentRead read =
            ReadIndependently(dir_.File("p" + std::to_string(i + 1) + ".wav"));
        ASSERT_TRUE(read.ok) << i << ": " << read.error;
        EXPECT_EQ(frames[i], read.frames) << i;
        joined.insert(joined.end(), read.audio.begin(), read.audio.end());
    }
    EXPECT_EQ(audio, joined);
    const IndependentRead combined = ReadIndependently(dir_.File("combined.wav"));
    ASSERT_TRUE(combined.ok) << combined.error;
    EXPECT_EQ(audio, combined.audio);
    EXPECT_FALSE(FileExists(dir_.File("never.wav")));
}

// IClipwerkFrames by name from VBScript: 8001 frames (no whole millisecond at 8 kHz) and the
// in-place divide of the first piece, each piece exactly its frames.
TEST_F(VBScriptClient, DividesInFramesAndReadsThePropertiesByName) {
    const Bytes audio = RunScript(CLIPWERK_FRAMES_VBSCRIPT);
    ASSERT_FALSE(HasFailure());
    const Bytes joined = Pieces({"f1.wav", "f4.wav", "f2.wav", "f3.wav"}, {4001, 4000, 9999, 6000});
    EXPECT_EQ(audio, joined);
    EXPECT_FALSE(FileExists(dir_.File("never.wav")));
}

// The same from JScript, whose lists are SAFEARRAYs from a Scripting.Dictionary.
TEST_F(VBScriptClient, JScriptDividesInFramesAndReadsTheProgressProperty) {
    const Bytes audio = RunScript(CLIPWERK_FRAMES_JSCRIPT);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(audio, Pieces({"j1.wav", "j2.wav"}, {12345, 11655}));
}

// A JScript that prepares the next divide right after Progress reads 100, 20 times in 20, and
// meets bad inputs refused with their descriptions.
TEST_F(VBScriptClient, JScriptPreparesTheNextJobRightAfter100AndMeetsBadInputsRefused) {
    const Bytes audio = RunScript(CLIPWERK_JOB_END_JSCRIPT);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(audio, Pieces({"j1.wav", "j2.wav"}, {12345, 11655}));
}

// Events to a VBScript class instance during Wait: a divide and a combine, a failure, and twenty
// divides each prepared and started in the finish event of the one before.
TEST_F(VBScriptClient, VBScriptHearsTheEventsThroughAClassInstance) {
    const Bytes audio = RunScript(CLIPWERK_EVENTS_VBSCRIPT);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(audio, Pieces({"p1.wav", "p2.wav", "p3.wav"}, {8000, 8000, 8000}));
    const IndependentRead combined = ReadIndependently(dir_.File("combined.wav"));
    ASSERT_TRUE(combined.ok) << combined.error;
    EXPECT_EQ(audio, combined.audio);
    EXPECT_EQ(audio, Pieces({"n1.wav", "n2.wav"}, {8000, 16000}));
}

// The same from JScript with a function as the handler.
TEST_F(VBScriptClient, JScriptHearsTheEventsThroughAFunction) {
    const Bytes audio = RunScript(CLIPWERK_EVENTS_JSCRIPT);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(audio, Pieces({"p1.wav", "p2.wav", "p3.wav"}, {8000, 8000, 8000}));
    const IndependentRead combined = ReadIndependently(dir_.File("combined.wav"));
    ASSERT_TRUE(combined.ok) << combined.error;
    EXPECT_EQ(audio, combined.audio);
    EXPECT_EQ(audio, Pieces({"n1.wav", "n2.wav"}, {8000, 16000}));
}

}  // namespace
}  // namespace clipwerk::test
