// The test surroundings over Win32: folders under the user's temporary folder, the log module's
// path in the registry's 32-bit view, message-only windows on the test's thread, and the
// system's own RIFF reader (mmio) as the independent reader.
#include <windows.h>
// after <windows.h>, whose types it needs
#include <mmsystem.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/test_env.h"

namespace clipwerk::test {

namespace {

std::string Utf8(const std::wstring& wide) {
    const std::filesystem::path path(wide);
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::wstring Wide(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

constexpr wchar_t kLogKey[] = L"SOFTWARE\\Brevane Corporation\\Quorlin";
constexpr wchar_t kLogValue[] = L"QuorlinLogModulePath";
constexpr wchar_t kWindowClass[] = L"ClipwerkTestClient";

void SetEnv(const wchar_t* name, const std::string& value) {
    if (!::SetEnvironmentVariableW(name, value.empty() ? nullptr : Wide(value).c_str()) ||
        _wputenv_s(name, Wide(value).c_str()) != 0) {
        throw std::runtime_error("cannot set the environment");
    }
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = L"clipwerk-test-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(counter++);
        const std::filesystem::path folder = base / name;
        if (::CreateDirectoryW(folder.c_str(), nullptr)) {
            path_ = Utf8(folder.wstring());
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

// The value is the same for every test program, which may run at once: it is set, never removed.
LogCapture::LogCapture(const TempDir& dir)
    : registry_("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin"),
      log_(dir.File("capture.log")) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLogKey, 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot open the log module's key");
    }
    const std::wstring path = Wide(CaptureModulePath());
    const LONG set =
        ::RegSetValueExW(key, kLogValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                         static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    if (set != ERROR_SUCCESS) {
        throw std::runtime_error("cannot set the log module's path");
    }
    SetEnv(L"CLIPWERK_CAPTURE_LOG", log_);
}

LogCapture::~LogCapture() { SetEnv(L"CLIPWERK_CAPTURE_LOG", ""); }

ClientWindow::ClientWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly when the class is there already
    hwnd_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
    if (hwnd_ == nullptr) {
        throw std::runtime_error("cannot create a message-only window");
    }
}

ClientWindow::~ClientWindow() { ::DestroyWindow(hwnd_); }

std::vector<Posted> ClientWindow::Drain() const {
    std::vector<Posted> posted;
    MSG msg{};
    while (::PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
        posted.push_back(Posted{msg.message, msg.wParam, msg.lParam});
    }
    return posted;
}

bool ClientWindow::Wait(Posted* posted, int timeoutMs) const {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg{};
        if (::PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) {
            *posted = Posted{msg.message, msg.wParam, msg.lParam};
            return true;
        }
        const DWORD waited = ::GetTickCount() - start;
        if (timeoutMs >= 0 && waited >= static_cast<DWORD>(timeoutMs)) {
            return false;
        }
        const DWORD left = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs) - waited;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_POSTMESSAGE);
    }
}

namespace {

// Reads the chunk `id` inside `parent` whole; false when it is missing or short.
bool ReadChunk(HMMIO file, MMCKINFO* parent, FOURCC id, Bytes* body) {
    MMCKINFO chunk{};
    chunk.ckid = id;
    if (::mmioDescend(file, &chunk, parent, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        return false;
    }
    body->resize(chunk.cksize);
    const LONG got = chunk.cksize == 0 ? 0
                                       : ::mmioRead(file, reinterpret_cast<HPSTR>(body->data()),
                                                    static_cast<LONG>(chunk.cksize));
    ::mmioAscend(file, &chunk, 0);
    return got == static_cast<LONG>(chunk.cksize);
}

}  // namespace

IndependentRead ReadIndependently(const std::string& path) {
    IndependentRead read;
    // The file is read whole and handed to mmio as a memory file: mmio's own opening of a file
    // by name narrows the name to the ANSI code page, which loses most of the names beyond it.
    Bytes whole;
    try {
        whole = ReadFile(path);
    } catch (const std::exception& error) {
        read.error = error.what();
        return read;
    }
    MMIOINFO memory{};
    memory.fccIOProc = FOURCC_MEM;
    memory.pchBuffer = reinterpret_cast<HPSTR>(whole.data());
    memory.cchBuffer = static_cast<LONG>(whole.size());
    HMMIO file = whole.empty() ? nullptr : ::mmioOpenW(nullptr, &memory, MMIO_READ);
    if (file == nullptr) {
        read.error = "mmio cannot open it";
        return read;
    }
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    Bytes format;
    if (::mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        read.error = "mmio finds no RIFF WAVE chunk";
    } else if (!ReadChunk(file, &riff, mmioFOURCC('f', 'm', 't', ' '), &format) ||
               format.size() < 16) {
        read.error = "mmio finds no whole fmt chunk";
    } else if (!ReadChunk(file, &riff, mmioFOURCC('d', 'a', 't', 'a'), &read.audio)) {
        read.error = "mmio finds no whole data chunk";
    } else {
        read.channels = GetU16(format, 2);
        read.rate = static_cast<int>(GetU32(format, 4));
        read.sampleWidth = GetU16(format, 14) / 8;
        const uint16_t blockAlign = GetU16(format, 12);
        read.frames = blockAlign == 0 ? 0 : read.audio.size() / blockAlign;
        read.audio.resize(static_cast<size_t>(read.frames) * blockAlign);
        read.ok = GetU16(format, 0) == 1;
        if (!read.ok) {
            read.error = "not PCM";
        }
    }
    ::mmioClose(file, 0);
    return read;
}

std::string GrowFile(const std::string& path, uint64_t size) {
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "CreateFileW() " + std::to_string(::GetLastError());
    }
    DWORD unused = 0;
    // Sparse, so that 4 GiB of nothing take no room; a file system without it writes zeros.
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    std::string error;
    if (!::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
        error = "SetEndOfFile() " + std::to_string(::GetLastError());
    }
    ::CloseHandle(file);
    return error;
}

}  // namespace clipwerk::test
