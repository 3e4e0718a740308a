// The command's system services on Windows: console control events for the stop, a message-only
// window with MsgWaitForMultipleObjects for the job's messages, the wide command line and
// environment, and files through CreateFileW, all names UTF-8 inside the command.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <vector>

#include "cli/system/system.h"

namespace clipwerk::cli::sys {

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(const wchar_t* text, size_t length) {
    if (length == 0) {
        return std::string();
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr,
                        nullptr);
    return narrow;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

// A lock-free atomic: the console's events arrive on a thread of their own.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Set on a stop, so that the wait for the job's messages returns at once.
HANDLE g_wake = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int number = SIGTERM;
    if (event == CTRL_C_EVENT) {
        number = SIGINT;
    } else if (event == CTRL_BREAK_EVENT) {
        number = SIGBREAK;
    }
    int none = 0;
    g_stopSignal.compare_exchange_strong(none, number);
    if (g_wake != nullptr) {
        SetEvent(g_wake);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends as soon as this returns: the main thread finishes the file being
        // written and ends it, or the system does once its grace time is up.
        Sleep(INFINITE);
    }
    return TRUE;
}

// A test harness under Wine, which delivers no console events to the command, names an event
// that stands for Ctrl-Break: the same handler runs when it is set.
DWORD WINAPI WaitForStandInEvent(void* event) {
    if (WaitForSingleObject(static_cast<HANDLE>(event), INFINITE) == WAIT_OBJECT_0) {
        OnConsoleEvent(CTRL_BREAK_EVENT);
    }
    return 0;
}

constexpr wchar_t kWindowClass[] = L"ClipwerkCommandWindow";

// Codes that MinGW-w64's headers do not name: "An operation is not supported on a directory",
// and ERROR_DISK_QUOTA_EXCEEDED.
constexpr DWORD kDirectoryNotSupported = 336;
constexpr DWORD kDiskQuotaExceeded = 1295;

// Why an open of `name` failed: the system refuses a folder as an access denied, which is told
// apart here so that it is not taken for a permission that is missing.
int OpenFailure(const std::wstring& name) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return kFolderCode;
        }
    }
    return static_cast<int>(code);
}

// A regular file that exists, opened with `access` and `share`; *error tells why not.
HANDLE OpenRegular(const std::string& path, DWORD access, DWORD share, int* error) {
    const std::wstring name = Wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = static_cast<int>(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = kFolderCode;
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = static_cast<int>(GetLastError());
    }
    return file;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens an existing regular file for writing only when no job has it open, and shares it with
// nobody until it is closed, so that no job opens it meanwhile.
HANDLE OpenToChange(const std::string& path, int* error) {
    const HANDLE file = OpenRegular(path, GENERIC_READ | GENERIC_WRITE, 0, error);
    if (file == INVALID_HANDLE_VALUE &&
        (*error == ERROR_SHARING_VIOLATION || *error == ERROR_LOCK_VIOLATION)) {
        *error = kBusyCode;
    }
    return file;
}

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

bool WriteWholeAt(HANDLE file, const uint8_t* bytes, size_t size, uint64_t offset) {
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD wrote = 0;
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        if (!WriteFile(file, bytes, chunk, &wrote, &at)) {
            return false;
        }
        if (wrote == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes += wrote;
        size -= wrote;
        offset += wrote;
    }
    return true;
}

// Reads from `offset` until `size` bytes or the end; false with the system's error.
bool ReadWholeAt(HANDLE file, uint8_t* bytes, size_t size, uint64_t offset, size_t* got) {
    *got = 0;
    while (*got < size) {
        OVERLAPPED at = At(offset + *got);
        DWORD read = 0;
        const size_t left = size - *got;
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        if (!ReadFile(file, bytes + *got, chunk, &read, &at)) {
            return GetLastError() == ERROR_HANDLE_EOF;
        }
        if (read == 0) {
            break;
        }
        *got += read;
    }
    return true;
}

bool CloseKeepingError(HANDLE file, bool ok, int* error) {
    if (!ok) {
        *error = static_cast<int>(GetLastError());
    }
    if (!CloseHandle(file) && ok) {
        *error = static_cast<int>(GetLastError());
        ok = false;
    }
    return ok;
}

}  // namespace

void InstallStopHandlers() {
    if (g_wake == nullptr) {
        g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    const wchar_t* name = _wgetenv(L"CLIPWERK_TEST_STOP_EVENT");
    if (name != nullptr && *name != L'\0') {
        const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
        if (event != nullptr) {
            const HANDLE thread = CreateThread(nullptr, 0, WaitForStandInEvent, event, 0, nullptr);
            if (thread != nullptr) {
                CloseHandle(thread);
            } else {
                CloseHandle(event);
            }
        }
    }
}

bool StopRequested() { return g_stopSignal != 0; }

int StopSignal() { return g_stopSignal; }

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) {
        words.push_back(Narrow(wide[i], wcslen(wide[i])));
    }
    LocalFree(wide);
    return words;
}

HWND CreateMessageWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = instance;
    type.lpszClassName = kWindowClass;
    if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return nullptr;
    }
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                           nullptr);
}

void DestroyMessageWindow(HWND window) {
    DestroyWindow(window);
    // Whatever was posted after the job ended goes with the window.
    MSG message{};
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
    }
}

bool TakeMessage(HWND window, MSG* message) {
    return PeekMessageW(message, window, 0, 0, PM_REMOVE) != 0;
}

void WaitForMessage(HWND window, std::chrono::microseconds timeout) {
    // The wait counts whole milliseconds: a shorter one still yields for one.
    const auto ms = (timeout.count() + 999) / 1000;
    const DWORD wait = timeout.count() < 0 ? INFINITE : ms < 1 ? 1 : static_cast<DWORD>(ms);
    const DWORD count = g_wake != nullptr ? 1 : 0;
    MsgWaitForMultipleObjectsEx(count, &g_wake, wait, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE,
                                MWMO_INPUTAVAILABLE);
    // The object's own window tells it of the job's moments and end: its messages are
    // dispatched here, as a client's message loop would, and they do not wake the wait again.
    // The command's own are left queued for TakeMessage.
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.hwnd != window) {
        if (PeekMessageW(&message, message.hwnd, message.message, message.message, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
}

// The object's window, on this thread, posts the job's end itself (see WaitForMessage).
JobEndWatch::JobEndWatch(IClipwerk* object, HWND, UINT) {
    void* found = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IClipwerkFrames, &found)) && found != nullptr) {
        static_cast<IClipwerkFrames*>(found)->Release();
        active_ = true;
    }
}

JobEndWatch::~JobEndWatch() = default;

namespace {

// One reading of a list, on a thread of its own: ReadFile on a console or a pipe waits for the
// writer, and only a stop may end that wait.
struct TextReading {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool own = false;  // the file was opened for the reading
    size_t bound = 0;
    std::string text;
    TextRead end = TextRead::kWhole;
    int error = 0;
};

DWORD WINAPI ReadTextThread(void* data) {
    auto* reading = static_cast<TextReading*>(data);
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(reading->file, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = GetLastError();
            if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) {
                reading->end = TextRead::kFailed;
                reading->error = static_cast<int>(code);
            }
            return 0;
        }
        if (got == 0) {
            return 0;
        }
        const size_t room = reading->bound + 1 - reading->text.size();
        reading->text.append(buffer, got < room ? got : room);
        if (reading->text.size() > reading->bound) {
            reading->end = TextRead::kTooLong;
            return 0;
        }
    }
}

void EndReading(TextReading* reading) {
    if (reading->own) {
        CloseHandle(reading->file);
    }
    delete reading;
}

}  // namespace

TextRead ReadText(const std::string& name, size_t bound, std::string* text, int* error) {
    text->clear();
    auto* reading = new TextReading;
    reading->bound = bound;
    reading->own = name != "-";
    const std::wstring wide = reading->own ? Wide(name) : std::wstring();
    reading->file =
        reading->own ? CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                     : GetStdHandle(STD_INPUT_HANDLE);
    if (reading->file == INVALID_HANDLE_VALUE || reading->file == nullptr) {
        *error = reading->own ? OpenFailure(wide) : static_cast<int>(ERROR_INVALID_HANDLE);
        reading->own = false;
        EndReading(reading);
        return TextRead::kFailed;
    }
    const HANDLE thread = CreateThread(nullptr, 0, ReadTextThread, reading, 0, nullptr);
    if (thread == nullptr) {
        *error = static_cast<int>(GetLastError());
        EndReading(reading);
        return TextRead::kFailed;
    }
    const HANDLE waits[2] = {thread, g_wake};
    while (!StopRequested()) {
        if (WaitForMultipleObjects(g_wake != nullptr ? 2 : 1, waits, FALSE, INFINITE) ==
            WAIT_OBJECT_0) {
            CloseHandle(thread);
            *text = std::move(reading->text);
            *error = reading->error;
            const TextRead end = reading->end;
            EndReading(reading);
            return end;
        }
    }
    // The thread may wait in ReadFile until the process ends, which it does soon after a stop:
    // it keeps its reading.
    CloseHandle(thread);
    return TextRead::kStopped;
}

bool IsTerminal(int fd) {
    const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

int TerminalColumns(int fd) {
    const DWORD which = fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) == 0) {
        return 0;
    }
    // The visible window, not the buffer, which may be far wider.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handle, &info) != 0 &&
        info.srWindow.Right > info.srWindow.Left) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    const std::optional<std::string> columns = FindEnvironment("COLUMNS");
    if (columns && !columns->empty() && columns->size() <= 5 &&
        columns->find_first_not_of("0123456789") == std::string::npos && std::stoi(*columns) > 0) {
        return std::stoi(*columns);
    }
    return 80;
}

bool SetEnvironment(const std::string& name, const std::string& value) {
    // Through the C runtime, which the log module reads too; it passes the value on to the
    // process's environment.
    return _wputenv(Wide(name + "=" + value).c_str()) == 0;
}

std::string Environment(const std::string& name) {
    return FindEnvironment(name).value_or(std::string());
}

std::optional<std::string> FindEnvironment(const std::string& name) {
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return Narrow(value, wcslen(value));
}

bool RestoreEnvironment(const std::string& name, const std::optional<std::string>& value) {
    // An empty value removes the variable.
    return SetEnvironment(name, value.value_or(std::string()));
}

std::string MakeTempDir(const std::string& prefix) {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        return "";
    }
    static std::atomic<unsigned> made{0};
    const std::wstring base = std::wstring(folder, length) + Wide(prefix) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t tag[32];
        swprintf(tag, 32, L"%08lx%04x",
                 static_cast<unsigned long>(GetTickCount() ^ (attempt << 20)),
                 (GetCurrentProcessId() + made++) & 0xFFFF);
        const std::wstring name = base + tag;
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            return Narrow(name);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return "";
        }
    }
    return "";
}

// A backslash is a folder's separator here, and a name is quoted in double quotes, which no
// Windows file name holds.
std::string ShellWord(const std::string& name) {
    const char* const plain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=.,/:@\\";
    if (!name.empty() && name.find_first_not_of(plain) == std::string::npos) {
        return name;
    }
    return "\"" + name + "\"";
}

std::optional<std::string> FullPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        return std::nullopt;
    }
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
        return std::nullopt;
    }
    full.resize(length);
    return Narrow(full);
}

std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

std::string Utf8Of(const std::filesystem::path& path) { return Narrow(path.native()); }

std::string LibraryDir() {
    const HMODULE module = GetModuleHandleW(L"ClipwerkLib.dll");
    if (module == nullptr) {
        return "";
    }
    std::wstring name(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) {
        return "";
    }
    name.resize(length);
    return Narrow(std::filesystem::path(name).parent_path().native());
}

// The command's thread is a single-threaded apartment: the object is apartment-threaded, and
// the command's message loop serves the apartment.
HRESULT CreateClipwerk(IClipwerk** object) {
    *object = nullptr;
    static const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialized) && initialized != RPC_E_CHANGED_MODE) {
        return initialized;
    }
    const HRESULT registered = CoCreateInstance(CLSID_Clipwerk, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IClipwerk, reinterpret_cast<void**>(object));
    if (SUCCEEDED(registered)) {
        return registered;
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const HMODULE module = GetModuleHandleW(L"ClipwerkLib.dll");
    const auto entry = module == nullptr ? nullptr
                                         : reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(
                                               GetProcAddress(module, "DllGetClassObject")));
    if (entry == nullptr) {
        return registered;
    }
    IClassFactory* factory = nullptr;
    HRESULT made = entry(CLSID_Clipwerk, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(made)) {
        made = factory->CreateInstance(nullptr, IID_IClipwerk, reinterpret_cast<void**>(object));
        factory->Release();
    }
    return made;
}

const char kLogModuleName[] = "libquorlinlog.dll";
const bool kOwnRegistry = false;

std::string RegisteredLogModule() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Brevane Corporation\\Quorlin", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
        return "";
    }
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read = RegQueryValueExW(key, L"QuorlinLogModulePath", nullptr, &type,
                                       reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return "";
    }
    const DWORD attributes = GetFileAttributesW(value);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "";
    }
    return Narrow(value, wcslen(value));
}

std::string RegisteredLibrary() { return ""; }

std::string RegistrationPlace() {
    return "clipwerk.exe holds the library itself; register ClipwerkLib.dll with regsvr32";
}

Cause CauseOf(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return Cause::kNoFile;
        // "The directory name is invalid": a name whose folder part is not a folder.
        case ERROR_DIRECTORY:
            return Cause::kNoFolder;
        case ERROR_ACCESS_DENIED:
            return Cause::kDenied;
        case kDirectoryNotSupported:
            return Cause::kFolder;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return Cause::kBusy;
        case ERROR_WRITE_PROTECT:
            return Cause::kReadOnly;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded:
            return Cause::kNoSpace;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return Cause::kExists;
        case ERROR_CANT_RESOLVE_FILENAME:
            return Cause::kLink;
        default:
            return Cause::kOther;
    }
}

const int kBusyCode = ERROR_SHARING_VIOLATION;
const int kFolderCode = kDirectoryNotSupported;
const int kNotRegularCode = -1;

// Devices and pipes have names (\\.\pipe\x, NUL, CON) that the attributes do not describe.
bool IsNotRegular(const std::string& path) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type != FILE_TYPE_DISK;
}
const int kNoMemoryCode = ERROR_NOT_ENOUGH_MEMORY;
const int kIoCode = ERROR_READ_FAULT;
const int kChangedCode = ERROR_FILE_INVALID;

std::string ErrorText(int code) {
    wchar_t buffer[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, buffer, 512, nullptr);
    std::string text = Narrow(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(code) : text;
}

bool BeingWritten(const std::string& path) {
    // A job that writes a file shares it for reading at most: an open that lets nobody else
    // write is refused while one has it.
    int error = 0;
    const HANDLE file = OpenRegular(path, GENERIC_READ, FILE_SHARE_READ, &error);
    if (file == INVALID_HANDLE_VALUE) {
        return error == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(file);
    return false;
}

bool PatchFields(const std::string& path, const FieldPatch* patches, size_t count, int* error) {
    const HANDLE file = OpenToChange(path, error);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i) {
        const uint32_t value = patches[i].value;
        const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                                  uint8_t(value >> 24)};
        ok = WriteWholeAt(file, bytes, sizeof bytes, patches[i].offset);
    }
    ok = ok && FlushFileBuffers(file);
    return CloseKeepingError(file, ok, error);
}

bool CutFile(const std::string& path, uint64_t length, uint64_t expected, bool* changed,
             int* error) {
    *changed = false;
    const HANDLE file = OpenToChange(path, error);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size);
    if (ok && static_cast<uint64_t>(size.QuadPart) != expected) {
        *changed = true;
        CloseHandle(file);
        return false;
    }
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    ok = ok && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
         FlushFileBuffers(file);
    return CloseKeepingError(file, ok, error);
}

PrivateFile::~PrivateFile() { Close(); }

void PrivateFile::Close() {
    if (!folder_.empty()) {
        DeleteFileW(Wide(path_).c_str());
        RemoveDirectoryW(Wide(folder_).c_str());
        folder_.clear();
    }
    path_.clear();
}

// Other modules open the file by its name (the log module appends to it, sharing reading and
// writing only), so it is a named file that this object removes with its folder.
bool PrivateFile::Create(const std::string& prefix) {
    Close();
    const std::string folder = MakeTempDir(prefix);
    if (folder.empty()) {
        return false;
    }
    const std::string name = folder + "\\file";
    const HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        RemoveDirectoryW(Wide(folder).c_str());
        return false;
    }
    CloseHandle(file);
    path_ = name;
    folder_ = folder;
    return true;
}

bool PrivateFile::Write(const std::string& text) {
    if (folder_.empty()) {
        return false;
    }
    const HANDLE file =
        CreateFileW(Wide(path_).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t left = text.size();
    bool ok = true;
    while (ok && left > 0) {
        DWORD wrote = 0;
        ok = WriteFile(file, bytes, static_cast<DWORD>(left), &wrote, nullptr) && wrote != 0;
        bytes += wrote;
        left -= wrote;
    }
    return CloseHandle(file) && ok;
}

bool PrivateFile::ReadFrom(uint64_t offset, std::string* text) const {
    text->clear();
    if (folder_.empty()) {
        return false;
    }
    const HANDLE file = CreateFileW(Wide(path_).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    for (;;) {
        char buffer[8192];
        size_t got = 0;
        ok = ReadWholeAt(file, reinterpret_cast<uint8_t*>(buffer), sizeof buffer, offset, &got);
        if (!ok || got == 0) {
            break;
        }
        text->append(buffer, got);
        offset += got;
    }
    CloseHandle(file);
    return ok;
}

bool FileIdOf(const std::string& path, uint64_t* device, uint64_t* inode) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok) {
        return false;
    }
    *device = info.dwVolumeSerialNumber;
    *inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

bool CanRead(const std::string& path) {
    int error = 0;
    const HANDLE file = OpenRegular(path, GENERIC_READ, kShareAll, &error);
    if (file == INVALID_HANDLE_VALUE) {
        return error == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(file);
    return true;
}

bool CanWriteInto(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteStandardOutput(const void* data, size_t size, int* error) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 20));
        DWORD written = 0;
        if (WriteFile(out, bytes, chunk, &written, nullptr) == 0 || written == 0) {
            *error = static_cast<int>(GetLastError());
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool CopyToStandardOutput(const std::string& path, uint64_t offset, uint64_t count,
                          StreamFailure* failure) {
    const HANDLE file = OpenRegular(path, GENERIC_READ, kShareAll, &failure->error);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    bool ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
    if (!ok) {
        failure->error = static_cast<int>(GetLastError());
    }
    std::vector<char> buffer(size_t{1} << 20);
    while (ok && count > 0) {
        if (StopRequested()) {
            failure->stopped = true;
            break;
        }
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<uint64_t>(count, buffer.size()));
        const bool read = ReadFile(file, buffer.data(), want, &got, nullptr) != 0;
        if (!read || got == 0) {
            failure->error = read ? kIoCode : static_cast<int>(GetLastError());
            ok = false;
        } else if (!WriteStandardOutput(buffer.data(), got, &failure->error)) {
            failure->outputFailed = true;
            ok = false;
        } else {
            count -= got;
        }
    }
    CloseHandle(file);
    return ok && !failure->stopped;
}

int WriteIntoError(const std::string& folder) {
    return CanWriteInto(folder) ? 0 : static_cast<int>(ERROR_PATH_NOT_FOUND);
}

bool MakeFolder(const std::string& path, int* error) {
    if (CreateDirectoryW(Wide(path).c_str(), nullptr) != 0) {
        return true;
    }
    *error = static_cast<int>(GetLastError());
    return false;
}

}  // namespace clipwerk::cli::sys
