#include "tests/support/test_env.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/narrow.h"

namespace clipwerk::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "clipwerk-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string CaptureModulePath() { return CLIPWERK_CAPTURE_MODULE; }
std::string QuorlinLogModulePath() { return CLIPWERK_QUORLIN_MODULE; }

LogCapture::LogCapture(const TempDir& dir)
    : registry_(dir.File("registry.reg")), log_(dir.File("capture.log")) {
    std::ofstream(registry_) << "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin]\n"
                                "\"QuorlinLogModulePath\"=\""
                             << CaptureModulePath() << "\"\n";
    ::setenv("CLIPWERK_REGISTRY", registry_.c_str(), 1);
    ::setenv("CLIPWERK_CAPTURE_LOG", log_.c_str(), 1);
}

LogCapture::~LogCapture() {
    ::unsetenv("CLIPWERK_REGISTRY");
    ::unsetenv("CLIPWERK_CAPTURE_LOG");
}

std::vector<std::pair<std::string, std::string>> LogCapture::Entries() const {
    std::vector<std::pair<std::string, std::string>> entries;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        entries.emplace_back(line.substr(0, tab),
                             tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return entries;
}

std::vector<std::string> LogCapture::Lines() const {
    std::vector<std::string> lines;
    for (const auto& entry : Entries()) {
        lines.push_back(entry.second);
    }
    return lines;
}

std::vector<std::string> LogCapture::Formats() const {
    std::vector<std::string> formats;
    for (const auto& entry : Entries()) {
        formats.push_back(entry.first);
    }
    return formats;
}

void LogCapture::Clear() const { std::ofstream(log_, std::ios::trunc); }

Bstr::Bstr(const std::string& text) : Bstr(platform::ToWide(text)) {}

Bstr::Bstr(const std::u16string& text)
    : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}

Bstr::~Bstr() { SysFreeString(value_); }

BstrArray::BstrArray(const std::vector<std::string>& names) {
    owned_.reserve(names.size());
    for (const std::string& name : names) {
        owned_.emplace_back(name);
        pointers_.push_back(owned_.back().get());
    }
}

ClientWindow::ClientWindow() : hwnd_(ClipwerkCreateWindow()) {}
ClientWindow::~ClientWindow() { ClipwerkDestroyWindow(hwnd_); }

void ClientWindow::Attach(IClipwerk* object) const {
    object->SetClientHwnd(hwnd_);
    object->SetMessageSize(2);
    object->SetMessageId(MSGIDX_FILE_DONE, kFileDoneMessage);
    object->SetMessageId(MSGIDX_EVENT, kEventMessage);
}

std::vector<Posted> ClientWindow::Drain() const {
    std::vector<Posted> posted;
    MSG msg{};
    while (ClipwerkGetMessage(hwnd_, &msg, 0) == 1) {
        posted.push_back(Posted{msg.message, msg.wParam, msg.lParam});
    }
    return posted;
}

ObjectRef::ObjectRef() {
    if (FAILED(ClipwerkCreateObject(&object_))) {
        throw std::runtime_error("ClipwerkCreateObject failed");
    }
}

ObjectRef::~ObjectRef() {
    if (object_ != nullptr) {
        object_->Release();
    }
}

HRESULT WaitForJob(IClipwerk* object, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    USHORT percent = 0;
    HRESULT hr = object->GetCurrentProgress(&percent);
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        hr = object->GetCurrentProgress(&percent);
    }
    return hr;
}

namespace {

// Runs python3 with the reader script and returns its first line of output; the path goes as an
// argument of its own, never through a shell.
bool RunReader(const std::string& path, const std::string& raw, std::string* line) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return false;
    }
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
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        line->append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    line->resize(std::min(line->size(), line->find('\n')));
    return child > 0 && !line->empty();
}

}  // namespace

IndependentRead ReadWithPython(const std::string& path) {
    IndependentRead read;
    TempDir scratch;
    const std::string raw = scratch.File("frames.raw");
    std::string line;
    if (!RunReader(path, raw, &line)) {
        read.error = "no answer from python3";
        return read;
    }
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "error:") {
        read.error = line;
        return read;
    }
    read.channels = std::stoi(first);
    fields >> read.sampleWidth >> read.rate >> read.frames;
    read.audio = ReadFile(raw);
    read.ok = true;
    return read;
}

}  // namespace clipwerk::test
