// The test surroundings over Linux: mkdtemp folders, the registry file, the stand-in windows and
// Python's wave module as the independent reader.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_env.h"

namespace clipwerk::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "clipwerk-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

LogCapture::LogCapture(const TempDir& dir)
    : registry_(dir.File("registry.reg")), log_(dir.File("capture.log")) {
    // The stream is a temporary, so the file is complete and closed before the environment points
    // to it. The variables belong to the whole process, so two captures alive at once would
    // disturb each other.
    std::ofstream(registry_) << "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin]\n"
                                "\"QuorlinLogModulePath\"=\""
                             << CaptureModulePath() << "\"\n";
    ::setenv("CLIPWERK_REGISTRY", registry_.c_str(), 1);
    ::setenv("CLIPWERK_CAPTURE_LOG", log_.c_str(), 1);
}

// The variables are removed, not put back to any earlier values.
LogCapture::~LogCapture() {
    ::unsetenv("CLIPWERK_REGISTRY");
    ::unsetenv("CLIPWERK_CAPTURE_LOG");
}

ClientWindow::ClientWindow() : hwnd_(ClipwerkCreateWindow()) {}
ClientWindow::~ClientWindow() { ClipwerkDestroyWindow(hwnd_); }

std::vector<Posted> ClientWindow::Drain() const {
    std::vector<Posted> posted;
    MSG msg{};
    // A timeout of 0 returns at once when the queue is empty, which ends the loop.
    while (ClipwerkGetMessage(hwnd_, &msg, 0) == 1) {
        posted.push_back(Posted{msg.message, msg.wParam, msg.lParam});
    }
    return posted;
}

bool ClientWindow::Wait(Posted* posted, int timeoutMs) const {
    MSG msg{};
    if (ClipwerkGetMessage(hwnd_, &msg, timeoutMs) != 1) {
        // On a timeout *posted keeps its old contents.
        return false;
    }
    *posted = Posted{msg.message, msg.wParam, msg.lParam};
    return true;
}

namespace {

// Runs python3 with the reader script and returns its first line of output; the path goes as an
// argument of its own, never through a shell.
bool RunReader(const std::string& path, const std::string& raw, std::string* line) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
    // The child makes the pipe its standard output and becomes python3. If that fails it leaves
    // through _exit with 127, so the test program's own cleanup does not run a second time in the
    // child.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execlp("python3", "python3", CLIPWERK_WAVREAD_SCRIPT, path.c_str(), raw.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[512];
    ssize_t n;
    // Reading ends when no write end is open, which is why the parent closes its own first. The
    // wait comes after the reading: a child blocked on a full pipe would never exit.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        line->append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Without a newline find gives npos, and the smaller value keeps the whole line.
    line->resize(std::min(line->size(), line->find('\n')));
    // A failed fork shows up here as -1, a failed exec as an empty line.
    return child > 0 && !line->empty();
}

}  // namespace

IndependentRead ReadIndependently(const std::string& path) {
    IndependentRead read;
    TempDir scratch;
    const std::string raw = scratch.File("frames.raw");
    std::string line;
    if (!RunReader(path, raw, &line)) {
        read.error = "no answer from python3";
        return read;
    }
    std::istringstream fields(line);
    // The first word decides how the rest is read: "error:" makes the line the error text, while
    // "2 2 44100 100" gives 2 channels, 2 bytes a sample, rate 44100 and 100 frames.
    std::string first;
    fields >> first;
    if (first == "error:") {
        read.error = line;
        return read;
    }
    read.channels = std::stoi(first);
    fields >> read.sampleWidth >> read.rate >> read.frames;
    // The frames must be loaded before returning, as the scratch folder goes with this call.
    read.audio = ReadFile(raw);
    read.ok = true;
    return read;
}

std::string GrowFile(const std::string& path, uint64_t size) {
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    return error ? error.message() : "";
}

}  // namespace clipwerk::test
