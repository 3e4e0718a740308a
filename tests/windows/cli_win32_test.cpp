// clipwerk.exe as a Windows program: started with CreateProcessW on Windows paths (drive letters,
// names beyond ASCII) through its UTF-16 command line, its outputs checked byte for byte against
// the source's audio, its refusals by exit code and message, and Ctrl-Break stopping a long job
// with the pieces finished before the stop whole.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/small_volume.h"
#include "tests/support/wave_builder.h"
#include "tests/windows/com_registration.h"
#include "tests/windows/win32_other_process.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::test {
namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

std::wstring Quoted(const std::string& word) { return L"\"" + Wide(word) + L"\""; }

std::wstring CommandPath() {
    std::wstring path = Wide(CLIPWERK_CLI_EXE);
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string Text(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    std::string text(bytes.begin(), bytes.end());
    // The C runtime writes text mode: lines end in CR LF.
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            plain.push_back(text[i]);
        }
    }
    return plain;
}

// A started clipwerk.exe whose standard output and error go to files of the folder.
class Started {
public:
    // `input`: an inheritable handle for its standard input; NUL when none.
    Started(const Win32TempFolder& dir, const std::vector<std::string>& args, DWORD flags = 0,
            HANDLE input = nullptr)
        : outPath_(dir / "stdout.txt"), errPath_(dir / "stderr.txt") {
        std::wstring line = L"clipwerk.exe";
        for (const std::string& arg : args) {
            line += L" " + Quoted(arg);
        }
        const HANDLE out = Inheritable(Wide(outPath_), GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE err = Inheritable(Wide(errPath_), GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE in =
            input != nullptr ? nullptr : Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input != nullptr ? input : in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        // The folder is the command's current one, for relative names.
        const std::wstring exe = CommandPath();
        const std::wstring folder = Wide(dir.Path());
        started_ = ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                    nullptr, folder.c_str(), &startup, &process_) != 0;
        for (const HANDLE handle : {out, err, in}) {
            if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    }
    ~Started() {
        if (started_) {
            if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(process_.hProcess, 99);
                ::WaitForSingleObject(process_.hProcess, 10000);
            }
            ::CloseHandle(process_.hThread);
            ::CloseHandle(process_.hProcess);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool started() const { return started_; }
    DWORD id() const { return process_.dwProcessId; }
    bool Running() const { return ::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    // Waits for the end; the exit code 99 when it did not end within a minute.
    Outcome Wait() {
        Outcome run;
        if (::WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) {
            run.exitCode = 99;
            return run;
        }
        ::GetExitCodeProcess(process_.hProcess, &run.exitCode);
        run.out = Text(outPath_);
        run.err = Text(errPath_);
        return run;
    }

private:
    std::string outPath_;
    std::string errPath_;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

Outcome Clipwerk(const Win32TempFolder& dir, const std::vector<std::string>& args) {
    Started command(dir, args);
    EXPECT_TRUE(command.started()) << "cannot start " << CLIPWERK_CLI_EXE;
    return command.Wait();
}

std::string Printed(const Outcome& run) {
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

// 44100 Hz stereo: one second is 176400 bytes.
constexpr size_t kSecond = 176400;
const PcmFormat kFormat = PcmFormat::Stereo44k();

Bytes Slice(const Bytes& audio, size_t from, size_t bytes) {
    return Bytes(audio.begin() + static_cast<ptrdiff_t>(from),
                 audio.begin() + static_cast<ptrdiff_t>(from + bytes));
}

// The audio of a canonical file whose header counts all of it, or nothing.
Bytes AudioOf(const std::string& path) {
    const Bytes file = ReadFile(path);
    if (file.size() < 44 || GetU32(file, 4) != file.size() - 8 ||
        GetU32(file, 40) != file.size() - 44) {
        return {};
    }
    return Bytes(file.begin() + 44, file.end());
}

// The audio of a combined file behind the header the frame-exact interface writes (room for
// ds64 before fmt): the data chunk found by walking the chunks, its size and the RIFF size
// counting the whole file. Empty when they do not.
Bytes CombinedAudioOf(const std::string& path) {
    const Bytes file = ReadFile(path);
    for (size_t at = 12; file.size() >= 12 && at + 8 <= file.size();) {
        const uint32_t size = GetU32(file, at + 4);
        if (std::string(file.begin() + at, file.begin() + at + 4) == "data") {
            const bool counted = GetU32(file, 4) == file.size() - 8 && size == file.size() - at - 8;
            return counted ? Bytes(file.begin() + at + 8, file.end()) : Bytes{};
        }
        at += 8 + size + size % 2;
    }
    return {};
}

class Command : public ::testing::Test {
protected:
    Win32TempFolder dir;
};

TEST_F(Command, InfoDescribesAFileByANameBeyondAscii) {
    const std::string source = dir / "Grüße 音.wav";
    WriteFile(source, CanonicalWave(kFormat, PatternAudio(3 * kSecond)));
    ASSERT_EQ(':', source[1]) << source;  // a drive letter
    const Outcome run = Clipwerk(dir, {"info", source});
    EXPECT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find(source + ": accepted\n")) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find("  duration: 3.000 s\n")) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find("44100 Hz")) << Printed(run);
}

// Divided into pieces that hold the source's audio, and combined back into the source's bytes.
TEST_F(Command, DividesAndCombinesBackByteForByte) {
    const Bytes audio = PatternAudio(3 * kSecond + kSecond / 2, 7);
    const Bytes wave = CanonicalWave(kFormat, audio);
    const std::string source = dir / "Aufnahme \xC3\xA4\xE6\x97\xA5.wav";
    WriteFile(source, wave);
    const std::vector<std::string> pieces = {dir / "Stück 1.wav", dir / "日本語 2.wav",
                                             dir / "\xF0\x9F\x8E\xB5 3.wav"};
    Outcome run =
        Clipwerk(dir, {"divide", source, "-l", "1000,0:02", pieces[0], pieces[1], pieces[2]});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find(source + ": divided into 3 pieces\n"))
        << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find("  " + pieces[2] + "  0.500 s\n")) << Printed(run);
    EXPECT_EQ(Slice(audio, 0, kSecond), AudioOf(pieces[0]));
    EXPECT_EQ(Slice(audio, kSecond, 2 * kSecond), AudioOf(pieces[1]));
    EXPECT_EQ(Slice(audio, 3 * kSecond, kSecond / 2), AudioOf(pieces[2]));

    const std::string joined = dir / "zusammen ß.wav";
    run = Clipwerk(dir, {"combine", "-o", joined, pieces[0], pieces[1], pieces[2]});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find(joined + ": 3 files combined, 3.500 s\n"))
        << Printed(run);
    EXPECT_EQ(audio, CombinedAudioOf(joined));
}

// With the class registered the command creates its object through COM (the registered DLL);
// the job is the same.
TEST_F(Command, DividesThroughTheRegisteredClassToo) {
    ASSERT_EQ(std::optional<DWORD>(0), Register(BuiltDllPath()));
    const Bytes audio = PatternAudio(2 * kSecond, 3);
    const std::string source = dir / "registered.wav";
    WriteFile(source, CanonicalWave(kFormat, audio));
    const Outcome run =
        Clipwerk(dir, {"divide", source, "-l", "1000", dir / "r1.wav", dir / "r2.wav"});
    EXPECT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_EQ(Slice(audio, 0, kSecond), AudioOf(dir / "r1.wav"));
    EXPECT_EQ(Slice(audio, kSecond, kSecond), AudioOf(dir / "r2.wav"));
    EXPECT_EQ(std::optional<DWORD>(0), Unregister(BuiltDllPath()));
}

// Every form of a Windows name reaches the library as a full path: forward slashes, a name
// relative to the current folder, dot segments, and the \\?\ form, which the command keeps.
TEST_F(Command, TakesEveryFormOfAWindowsName) {
    const Bytes audio = PatternAudio(4 * kSecond, 3);
    const Bytes wave = CanonicalWave(kFormat, audio);
    const std::string source = "\\\\?\\" + (dir / "ab.wav");
    WriteFile(dir / "ab.wav", wave);
    std::string slashed = dir / "a.wav";
    for (char& c : slashed) {
        if (c == '\\') {
            c = '/';
        }
    }
    Outcome run = Clipwerk(
        dir, {"divide", source, "-l", "1000,1000", slashed, "b.wav", dir / "x\\..\\.\\c.wav"});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find(source + ": divided into 3 pieces\n"))
        << Printed(run);
    for (const auto& [name, line] :
         {std::pair{"a.wav", "  1.000 s\n"}, std::pair{"b.wav", "  1.000 s\n"},
          std::pair{"c.wav", "  2.000 s\n"}}) {
        EXPECT_NE(std::string::npos, run.out.find("  " + (dir / name) + line)) << Printed(run);
    }
    EXPECT_EQ(Slice(audio, 0, kSecond), AudioOf(dir / "a.wav"));
    EXPECT_EQ(Slice(audio, kSecond, kSecond), AudioOf(dir / "b.wav"));
    EXPECT_EQ(Slice(audio, 2 * kSecond, 2 * kSecond), AudioOf(dir / "c.wav"));
    run = Clipwerk(dir, {"combine", "-o", "\\\\?\\" + (dir / "j.wav"), "a.wav", "b.wav", "c.wav"});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_EQ(audio, CombinedAudioOf(dir / "j.wav"));
}

struct Refusal {
    const char* name;
    std::vector<std::string> args;  // "@" stands for the folder
    DWORD exitCode;
    const char* message;
};

class Refused : public ::testing::TestWithParam<Refusal> {
protected:
    Win32TempFolder dir;
};

// Refused jobs: the exit code, one line that names the file and the cause (from the library's
// error object where no log module is registered), and nothing written.
TEST_P(Refused, SaysWhyAndWritesNothing) {
    WriteFile(dir / "src.wav", CanonicalWave(kFormat, PatternAudio(2 * kSecond)));
    WriteFile(dir / "text.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
    ASSERT_TRUE(::CreateDirectoryW(Wide(dir / "sub").c_str(), nullptr));
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg[0] == '@' ? dir / arg.substr(1) : arg);
    }
    const Outcome run = Clipwerk(dir, args);
    EXPECT_EQ(GetParam().exitCode, run.exitCode) << Printed(run);
    std::string message = GetParam().message;
    for (size_t at = message.find('@'); at != std::string::npos; at = message.find('@')) {
        message.replace(at, 1, dir.Path());
    }
    EXPECT_NE(std::string::npos, run.err.find(message)) << Printed(run);
    EXPECT_FALSE(FileExists(dir / "out1.wav"));
    EXPECT_FALSE(FileExists(dir / "out2.wav"));
}

const Refusal kRefusals[] = {
    {"LengthsPastTheEnd",
     {"divide", "@src.wav", "-l", "5000", "@out1.wav", "@out2.wav"},
     1,
     "clipwerk: @src.wav: the lengths add up to 220500 frames (5.000 s), more than the source's "
     "88200 frames (2.000 s)\n"},
    // The system refuses a folder as a denied access; the command says what Linux says.
    {"InfoOnAFolder", {"info", "@sub"}, 1, "clipwerk: @sub: it is a folder, not a file\n"},
    {"ListIsAFolder",
     {"divide", "@src.wav", "-L", "@sub", "@out1.wav", "@out2.wav"},
     1,
     "clipwerk: @sub: cannot read it: it is a folder, not a file\n"},
    {"MissingSource",
     {"divide", "@none.wav", "-l", "500", "@out1.wav", "@out2.wav"},
     1,
     "clipwerk: @none.wav: no such file\n"},
    {"NotAWave",
     {"combine", "-o", "@out1.wav", "@src.wav", "@text.wav"},
     1,
     "clipwerk: @text.wav: "},
    {"OutputIsTheSource",
     {"divide", "@src.wav", "-l", "500", "@out1.wav", "@SRC.WAV"},
     1,
     "it is the source file; only the first output may be the source"},
    // A UNC name reaches the system whole (Wine serves no shares).
    {"UncName",
     {"info", "\\\\localhost\\share\\a.wav"},
     1,
     "clipwerk: \\\\localhost\\share\\a.wav: no such file\n"},
    {"UnknownCommand", {"split", "@src.wav"}, 2, "clipwerk: unknown command 'split'\n"},
    // Failures the library meets while the job runs, told from its record of them: with no log
    // module registered they named the source and "cannot move within the file".
    {"OutputNameNotValid",
     {"divide", "@src.wav", "-l", "500", "@out<>.wav", "@out2.wav"},
     1,
     "clipwerk: @out<>.wav: cannot create it"},
    {"CombinedOutputNameNotValid",
     {"combine", "-o", "@out1<>.wav", "@src.wav", "@src.wav"},
     1,
     "clipwerk: @out1<>.wav: cannot create it"},
    // The system's device has no entry in the folder: the command finds it by opening it.
    {"OutputIsTheNulDevice",
     {"divide", "@src.wav", "-l", "500", "@NUL", "@out2.wav"},
     1,
     "clipwerk: \\\\.\\NUL: it is a device, not a file; no job writes over it"},
    // A missing folder is made; one where a file stands cannot be.
    {"OutputFolderIsAFile",
     {"divide", "@src.wav", "-l", "500", "@text.wav\\out1.wav", "@out2.wav"},
     1,
     "clipwerk: @text.wav\\out1.wav: cannot create it: @text.wav is not a folder\n"},
};

INSTANTIATE_TEST_SUITE_P(Win32, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// With no log module registered, a failure that the library meets while the job runs is told
// from its record: one line that names the file and the cause, and nothing written.
TEST_F(Command, AnOutputThatAnotherProcessHoldsIsNamedAndKeptAsItWas) {
    WriteFile(dir / "src.wav", CanonicalWave(kFormat, PatternAudio(2 * kSecond)));
    const Bytes old{'o', 'l', 'd'};
    WriteFile(dir / "out1.wav", old);
    HeldByAnotherProcess holder(dir / "out1.wav");
    ASSERT_TRUE(holder.holding());
    const Outcome run = Clipwerk(
        dir, {"divide", "-f", dir / "src.wav", "-l", "500", dir / "out1.wav", dir / "out2.wav"});
    ASSERT_TRUE(holder.Release());
    EXPECT_EQ(1u, run.exitCode) << Printed(run);
    EXPECT_EQ("clipwerk: " + dir / "out1.wav" + ": cannot create it: another job has it open\n",
              run.err)
        << Printed(run);
    EXPECT_EQ(old, ReadFile(dir / "out1.wav"));
    EXPECT_FALSE(FileExists(dir / "out2.wav"));
}

TEST_F(Command, AFullDriveIsNamedAndNothingIsWritten) {
    TempDir temp;
    SmallVolume volume(temp, 2);
    ASSERT_TRUE(volume.mounted()) << "scripts/test-windows maps the small drives";
    // 12 seconds, 2 MB of audio: more than the drive holds above a floor of nothing.
    WriteFile(dir / "src.wav", CanonicalWave(kFormat, PatternAudio(12 * kSecond)));
    const Outcome run = Clipwerk(dir, {"divide", "--floor", "0", dir / "src.wav", "-l", "1000",
                                       volume.File("a.wav"), volume.File("b.wav")});
    EXPECT_EQ(1u, run.exitCode) << Printed(run);
    EXPECT_EQ(0u, run.err.rfind("clipwerk: ", 0)) << Printed(run);
    EXPECT_NE(std::string::npos,
              run.err.find(": not enough free space: the job needs 3 MB above the floor, only "))
        << Printed(run);
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << Printed(run);
    EXPECT_FALSE(FileExists(volume.File("a.wav")));
    EXPECT_FALSE(FileExists(volume.File("b.wav")));
}

// Names a log module in the registry's 32-bit view while it lives, and puts back what was there.
class RegisteredLogModule {
public:
    explicit RegisteredLogModule(const std::string& path) {
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key_,
                              nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        wchar_t old[MAX_PATH + 1] = {};
        DWORD size = sizeof old - sizeof(wchar_t);
        had_ = ::RegQueryValueExW(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                                  &size) == ERROR_SUCCESS;
        old_ = old;
        set_ = Set(Wide(path));
    }
    ~RegisteredLogModule() {
        if (key_ != nullptr) {
            if (had_) {
                Set(old_);
            } else {
                ::RegDeleteValueW(key_, kValue);
            }
            ::RegCloseKey(key_);
        }
    }
    RegisteredLogModule(const RegisteredLogModule&) = delete;
    RegisteredLogModule& operator=(const RegisteredLogModule&) = delete;
    bool set() const { return set_; }

private:
    static constexpr wchar_t kKey[] = L"SOFTWARE\\Brevane Corporation\\Quorlin";
    static constexpr wchar_t kValue[] = L"QuorlinLogModulePath";
    bool Set(const std::wstring& value) {
        return ::RegSetValueExW(
                   key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    HKEY key_ = nullptr;
    bool had_ = false;
    bool set_ = false;
    std::wstring old_;
};

// With the project's log module named in the registry, the command reads the library's lines
// from a log file of its own: a failure met while the job runs is explained too, and --verbose
// shows the lines. The registry is left as it was found.
TEST_F(Command, ExplainsARunFailureFromTheRegisteredLogModule) {
    WriteFile(dir / "src.wav", CanonicalWave(kFormat, PatternAudio(2 * kSecond)));
    WriteFile(dir / "text.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
    const RegisteredLogModule module(CLIPWERK_PROJECT_LOG_MODULE);
    ASSERT_TRUE(module.set());
    // An output that another program holds open without sharing it: only the job's own open
    // meets that (the command's checks before the job pass it with -f).
    const std::string held = dir / "b.wav";
    WriteFile(held, Bytes{'x'});
    const HANDLE holder = ::CreateFileW(Wide(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    const Outcome run = Clipwerk(
        dir, {"divide", "--verbose", "-f", dir / "src.wav", "-l", "1000", dir / "a.wav", held});
    ::CloseHandle(holder);
    EXPECT_EQ(1u, run.exitCode) << Printed(run);
    EXPECT_EQ(0u, run.err.find("clipwerk: " + held + ": ")) << Printed(run);
    EXPECT_NE(std::string::npos,
              run.err.find("  library: CClipwerk::MultiDivideCoreProcess() is failed by "
                           "CreateFile() "))
        << Printed(run);
}

// A file that an interrupted job left: its header counts less than it holds. repair shows it,
// and with --yes mends the two sizes through the Win32 file calls.
TEST_F(Command, RepairMendsTheSizesOfAnInterruptedFile) {
    const Bytes audio = PatternAudio(kSecond, 5);
    Bytes file = CanonicalWave(kFormat, audio);
    SetU32(file, 4, 36);
    SetU32(file, 40, 0);
    const std::string path = dir / "abgebrochen ö.wav";
    WriteFile(path, file);
    Outcome run = Clipwerk(dir, {"repair", path});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find(path + ": nothing written")) << Printed(run);
    EXPECT_EQ(file, ReadFile(path));
    run = Clipwerk(dir, {"repair", "--yes", path});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find(path + ": repaired: 44100 frames, 1.000 s\n"))
        << Printed(run);
    EXPECT_EQ(CanonicalWave(kFormat, audio), ReadFile(path));
}

// No progress bar where standard error is a file, not a console.
TEST_F(Command, DrawsNoProgressBarIntoAFile) {
    WriteFile(dir / "src.wav", CanonicalWave(kFormat, PatternAudio(kSecond)));
    const Outcome run =
        Clipwerk(dir, {"divide", dir / "src.wav", "-l", "500", dir / "a.wav", dir / "b.wav"});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_EQ("", run.err);
}

// Ctrl-Break asks a long job to stop: the file being written is finished, the command ends with
// 130, and every piece it made is whole. Wine delivers no console events to a program started
// without a console window of its own (GenerateConsoleCtrlEvent fails there), so the command's
// console handler is reached through the stand-in event it waits on when
// CLIPWERK_TEST_STOP_EVENT names one; the rest of the path, StopProcess and the report, is the
// one Ctrl-C takes.
TEST_F(Command, CtrlBreakStopsALongDivideWithWholePieces) {
    constexpr size_t kPieces = 2000;
    // 880 frames: a length the library cuts exactly (20 ms in whole blocks of 4 frames).
    constexpr size_t kPieceBytes = 880 * 4;
    const Bytes audio = PatternAudio(kPieces * kPieceBytes, 11);
    WriteFile(dir / "long.wav", CanonicalWave(kFormat, audio));
    std::string lengths = "880f";
    for (size_t i = 1; i + 1 < kPieces; ++i) {
        lengths += ",880f";
    }
    const std::wstring eventName =
        L"clipwerk-test-stop-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, stop);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"CLIPWERK_TEST_STOP_EVENT", eventName.c_str()));
    Started command(dir, {"divide", dir / "long.wav", "-l", lengths, "-o", dir / "piece-%04d.wav"},
                    CREATE_NEW_PROCESS_GROUP);
    ::SetEnvironmentVariableW(L"CLIPWERK_TEST_STOP_EVENT", nullptr);
    ASSERT_TRUE(command.started());
    // Once the second piece is there, the job runs. The first window of a Wine session waits for
    // its desktop process to start, which may take seconds.
    for (int i = 0; i < 12000 && !FileExists(dir / "piece-0002.wav") && command.Running(); ++i) {
        ::Sleep(5);
    }
    ASSERT_TRUE(command.Running()) << "the divide ended before it could be stopped";
    ASSERT_TRUE(::SetEvent(stop));
    const Outcome run = command.Wait();
    ASSERT_EQ(130u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.err.find("clipwerk: stopping; the file being written ends "
                                              "where the stop reaches it\n"))
        << Printed(run);
    EXPECT_NE(std::string::npos, run.err.find("clipwerk: stopped; what was written:\n"))
        << Printed(run);
    // The pieces made are the first ones: each holds its part of the source, the last of them
    // (the one the stop came in) possibly less, or nothing yet, its header counting what it holds.
    std::vector<std::string> made;
    for (size_t i = 0; i < kPieces; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "piece-%04zu.wav", i + 1);
        if (FileExists(dir / name)) {
            ASSERT_EQ(made.size(), i) << name << " exists after a missing piece";
            made.push_back(dir / name);
        }
    }
    for (size_t i = 0; i < made.size(); ++i) {
        const bool last = i + 1 == made.size();
        if (last && FileSize(made[i]) == 0) {
            continue;
        }
        const Bytes got = AudioOf(made[i]);
        ASSERT_FALSE(got.empty()) << made[i] << ": its header does not count what it holds";
        ASSERT_LE(got.size(), kPieceBytes) << made[i];
        EXPECT_EQ(Slice(audio, i * kPieceBytes, last ? got.size() : kPieceBytes), got) << made[i];
        EXPECT_NE(std::string::npos, run.err.find("  " + made[i] + "  ")) << Printed(run);
    }
    EXPECT_GE(made.size(), 2u);
    EXPECT_LT(made.size(), kPieces);
    ::CloseHandle(stop);
}

// A list read from standard input, a pipe that stays open after its first line: the stop (the
// stand-in for Ctrl-Break, as above) ends the wait, and the command ends as a stop before the job
// does, having written nothing.
TEST_F(Command, AStopEndsTheWaitForAListOnAnOpenPipe) {
    WriteFile(dir / "s.wav", CanonicalWave(kFormat, PatternAudio(2 * kSecond, 3)));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(::CreatePipe(&reader, &writer, &inherit, 0));
    ASSERT_TRUE(::SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0));
    // A handle of the read end of this process's own, to see what is still unread.
    HANDLE peek = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), reader, ::GetCurrentProcess(), &peek,
                                  GENERIC_READ, FALSE, 0));
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(writer, "1000\r\n", 6, &wrote, nullptr));
    const std::wstring eventName =
        L"clipwerk-test-list-stop-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(nullptr, stop);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"CLIPWERK_TEST_STOP_EVENT", eventName.c_str()));
    Started command(dir, {"divide", "s.wav", "-L", "-", "a.wav", "b.wav"}, CREATE_NEW_PROCESS_GROUP,
                    reader);
    ::SetEnvironmentVariableW(L"CLIPWERK_TEST_STOP_EVENT", nullptr);
    ::CloseHandle(reader);
    ASSERT_TRUE(command.started());
    // The first line taken is the sign that the command waits for more.
    DWORD unread = 6;
    for (int i = 0; i < 12000 && unread != 0 && command.Running(); ++i) {
        ::Sleep(5);
        if (!::PeekNamedPipe(peek, nullptr, 0, nullptr, &unread, nullptr)) {
            break;
        }
    }
    EXPECT_EQ(0u, unread) << "the command never read the list";
    ASSERT_TRUE(::SetEvent(stop));
    const Outcome run = command.Wait();
    ::CloseHandle(writer);
    ::CloseHandle(peek);
    ::CloseHandle(stop);
    EXPECT_EQ(130u, run.exitCode) << Printed(run);
    EXPECT_EQ("clipwerk: stopped before anything was written\n", run.err) << Printed(run);
    EXPECT_FALSE(FileExists(dir / "a.wav"));
    EXPECT_FALSE(FileExists(dir / "b.wav"));
}

// The ways of asking for pieces on Windows: a CUE sheet whose file and titles go beyond ASCII and
// whose titles hold characters that Windows names cannot (they become '_'), cut points read from
// a file with CR LF line ends, and a dry run that writes nothing.
TEST_F(Command, CutsByACueSheetAndByCutPointsFromAFile) {
    const Bytes audio = PatternAudio(6 * kSecond, 5);
    const std::string source = dir / "Album \xC3\xA4.wav";
    WriteFile(source, CanonicalWave(kFormat, audio));
    const std::string sheet =
        "FILE \"Album \xC3\xA4.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Gr\xC3\xBC\xC3\x9F"
        "e: Teil 1\"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE "
        "\"\xE6\x97\xA5?\"\r\n"
        "    INDEX 00 00:01:00\r\n    INDEX 01 00:02:00\r\n";
    WriteFile(dir / "album.cue", Bytes(sheet.begin(), sheet.end()));
    Outcome run = Clipwerk(dir, {"divide", source, "--cue", dir / "album.cue"});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_EQ(Slice(audio, 0, 2 * kSecond), AudioOf(dir / "01 - Gr\xC3\xBC\xC3\x9F"
                                                          "e_ Teil 1.wav"));
    EXPECT_EQ(Slice(audio, 2 * kSecond, 4 * kSecond), AudioOf(dir / "02 - \xE6\x97\xA5_.wav"));

    const std::string points = "1s\r\n# then\r\n3000\r\n";
    WriteFile(dir / "points.txt", Bytes(points.begin(), points.end()));
    run = Clipwerk(
        dir, {"divide", source, "-T", dir / "points.txt", "--dry-run", "-o", dir / "p%d.wav"});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_NE(std::string::npos, run.out.find("nothing was written (--dry-run)")) << Printed(run);
    EXPECT_FALSE(FileExists(dir / "p1.wav"));
    run = Clipwerk(dir, {"divide", source, "-T", dir / "points.txt", "-o", dir / "p%d.wav"});
    ASSERT_EQ(0u, run.exitCode) << Printed(run);
    EXPECT_EQ(Slice(audio, 0, kSecond), AudioOf(dir / "p1.wav"));
    EXPECT_EQ(Slice(audio, kSecond, 2 * kSecond), AudioOf(dir / "p2.wav"));
    EXPECT_EQ(Slice(audio, 3 * kSecond, 3 * kSecond), AudioOf(dir / "p3.wav"));
}

}  // namespace
}  // namespace clipwerk::test
