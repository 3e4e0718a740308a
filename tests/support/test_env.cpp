/*
 * Implements the parts of the test surroundings that both systems share: cleaning up folders,
 * reading back the capture log, owning BSTRs and objects, and waiting for a job. The log is read
 * afresh from its file on each query, so Lines and Formats see whatever has been written by then.
 */
#include "tests/support/test_env.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/narrow.h"

namespace clipwerk::test {

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken rights away from the folder, which would stop the removal. The
    // error_code forms keep failures here from throwing out of a destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string CaptureModulePath() { return CLIPWERK_CAPTURE_MODULE; }
std::string QuorlinLogModulePath() { return CLIPWERK_QUORLIN_MODULE; }

std::vector<std::pair<std::string, std::string>> LogCapture::Entries() const {
    std::vector<std::pair<std::string, std::string>> entries;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first tab splits, so tabs in the text survive; a line without one is all
        // format, with empty text.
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
    : value_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                               static_cast<UINT>(text.size()))) {}

// A moved-from Bstr holds null, which SysFreeString accepts.
Bstr::~Bstr() { SysFreeString(value_); }

BstrArray::BstrArray(const std::vector<std::string>& names) {
    owned_.reserve(names.size());
    for (const std::string& name : names) {
        owned_.emplace_back(name);
        // These are the strings' own BSTRs, not copies, so the array is valid only while this
        // object lives.
        pointers_.push_back(owned_.back().get());
    }
}

void ClientWindow::Attach(IClipwerk* object) const {
    object->SetClientHwnd(hwnd_);
    object->SetMessageSize(2);
    object->SetMessageId(MSGIDX_FILE_DONE, kFileDoneMessage);
    object->SetMessageId(MSGIDX_EVENT, kEventMessage);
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
    // Asking once before the loop lets a job that has already ended return without a sleep.
    HRESULT hr = object->GetCurrentProgress(&percent);
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        hr = object->GetCurrentProgress(&percent);
    }
    // After a timeout this is still S_OK, which tells a job that is still running from one that
    // has ended.
    return hr;
}

}  // namespace clipwerk::test
