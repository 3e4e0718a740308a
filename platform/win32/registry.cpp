// The Windows registry through the Reg* calls, every key opened in the 32-bit view. Names and
// data go to the system as UTF-16 and come back as UTF-8; text that cannot be converted is
// refused, never replaced, so that a bad name never reaches a different key.
#include "platform/registry.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/last_error.h"
#include "platform/thread_text.h"
#include "platform/win32/wide.h"

namespace clipwerk::platform {

namespace {

// The component is 32-bit: it sees what a 32-bit program sees, even from a 64-bit test.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// One text per thread, shared by the Registry objects used on it: Load() clears it, Save() fills
// or clears it, and LastRegistryError() reads it. The words therefore belong to the calling
// thread's latest Load() or Save(), whichever object made it.
thread_local ThreadText<1024> t_words;

struct Root {
    std::string_view name;
    HKEY key;
};

const Root kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
};

// ASCII letters only, so the result does not depend on the locale and the bytes of longer UTF-8
// sequences pass unchanged.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view name) {
    std::string out(name);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return Folded(c); });
    return out;
}

// A key path as the calls take it: the root's handle and the path below it.
struct KeyPath {
    HKEY root = nullptr;
    std::wstring below;  // empty for the root itself
};

// ERROR_SUCCESS, or why the path names no key: a root that is not one of the four, or text
// that is not UTF-8.
LSTATUS Split(const std::string& key, KeyPath* path) {
    // "HKEY_CURRENT_USER\Software\X" is split at index 17 into the root's name and "Software\X".
    // Without a backslash the separator is npos: the whole text is then the root's name and
    // nothing lies below it.
    const size_t separator = key.find('\\');
    const std::string_view rootName = std::string_view(key).substr(0, separator);
    path->root = nullptr;
    for (const Root& root : kRoots) {
        if (Folded(root.name) == Folded(rootName)) {
            path->root = root.key;
        }
    }
    if (path->root == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::string below = separator == std::string::npos ? "" : key.substr(separator + 1);
    return win32::Widen(below, &path->below) ? ERROR_SUCCESS : static_cast<LSTATUS>(GetLastError());
}

// An open key, closed when it goes.
class OpenKey {
public:
    OpenKey() = default;
    // A copy would close the same handle twice.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }
    // For a call that fills in a handle. Use it for one open per object: a second handle written
    // here would replace the first without closing it.
    HKEY* Out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Callers pass only the access rights they need; the view is added here and in Create(), so both
// reach the same keys.
LSTATUS Open(const std::string& key, REGSAM access, OpenKey* open) {
    KeyPath path;
    if (const LSTATUS split = Split(key, &path); split != ERROR_SUCCESS) {
        return split;
    }
    return ::RegOpenKeyExW(path.root, path.below.c_str(), 0, access | kView, open->Out());
}

// Opens the key when it exists and otherwise creates it with its missing parents, so CreateKey()
// succeeds on an existing key and Set() needs no CreateKey() before it.
LSTATUS Create(const std::string& key, REGSAM access, OpenKey* open) {
    KeyPath path;
    if (const LSTATUS split = Split(key, &path); split != ERROR_SUCCESS) {
        return split;
    }
    return ::RegCreateKeyExW(path.root, path.below.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             access | kView, nullptr, open->Out(), nullptr);
}

// The REG_SZ value `name` of an open key, up to its first NUL.
std::optional<std::string> ReadString(HKEY key, const std::string& name) {
    std::wstring wideName;
    if (!win32::Widen(name, &wideName)) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer the call reports only the type and the size, so a value of another type is
    // turned down before its data is fetched.
    LSTATUS status = ::RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size);
    std::wstring data;
    // The value may grow between the calls: the size that the second call reports is asked for.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        if (type != REG_SZ) {
            return std::nullopt;
        }
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
        status = ::RegQueryValueExW(key, wideName.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_SUCCESS) {
            // The value may also have been replaced by one of another type between the two calls.
            if (type != REG_SZ) {
                return std::nullopt;
            }
            data.resize(got / sizeof(wchar_t));
            // Without a NUL, find() gives npos and min() keeps the full size. "ab" stored with its
            // terminator arrives as 6 bytes, or 3 characters, and is cut to 2.
            data.resize(std::min(data.size(), data.find(L'\0')));
            std::string text;
            return win32::Narrow(data, &text) ? std::optional<std::string>(std::move(text))
                                              : std::nullopt;
        }
        size = got;
    }
    return std::nullopt;
}

struct Counts {
    DWORD subkeys = 0;
    DWORD values = 0;
};

// False when the key is missing or cannot be read.
bool CountsOf(const std::string& key, Counts* counts) {
    OpenKey open;
    if (Open(key, KEY_QUERY_VALUE, &open) != ERROR_SUCCESS) {
        return false;
    }
    return ::RegQueryInfoKeyW(open.get(), nullptr, nullptr, nullptr, &counts->subkeys, nullptr,
                              nullptr, &counts->values, nullptr, nullptr, nullptr,
                              nullptr) == ERROR_SUCCESS;
}

// The system's words for `code`, without the line break they end with.
std::string Reason(LSTATUS code) {
    // The system allocates the text and stores its address here, hence the cast below and the
    // LocalFree(). When it has no words for the code, the pointer stays null and the length is 0.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring wide(buffer != nullptr ? buffer : L"", length);
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    // The full stop goes too, because the number follows in brackets: on an English system code 5
    // becomes "Access is denied (error 5)".
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.')) {
        wide.pop_back();
    }
    std::string words;
    const std::string number = "error " + std::to_string(code);
    return !wide.empty() && win32::Narrow(wide, &words) ? words + " (" + number + ")" : number;
}

}  // namespace

const char kTypeLibrarySystem[] = "win32";

// The first edit since Load() that failed: the system's code and the words that name it.
struct Registry::State {
    int error = 0;
    std::string words;

    void Failed(int code, const std::string& key, const std::string& what) {
        if (error == 0) {
            error = code;
            words = key + ": " + what + ": " + Reason(code);
        }
    }
};

Registry::Registry() : state_(std::make_unique<State>()) {}

Registry::~Registry() = default;

std::string LastRegistryError() { return std::string(t_words.View()); }

std::optional<std::string> ReadRegistryValue(const std::string& key, const std::string& name) {
    OpenKey open;
    if (Open(key, KEY_QUERY_VALUE, &open) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return ReadString(open.get(), name);
}

bool Registry::Load() {
    *state_ = State{};
    t_words.Clear();
    return true;
}

bool Registry::Save() const {
    if (state_->error != 0) {
        SetLastError(state_->error);
        t_words.Set(state_->words);
        return false;
    }
    t_words.Clear();
    return true;
}

bool Registry::HasKey(const std::string& key) const {
    OpenKey open;
    const LSTATUS status = Open(key, KEY_QUERY_VALUE, &open);
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

std::optional<std::string> Registry::Get(const std::string& key, const std::string& name) const {
    return ReadRegistryValue(key, name);
}

void Registry::CreateKey(const std::string& key) {
    OpenKey open;
    if (const LSTATUS status = Create(key, KEY_QUERY_VALUE, &open); status != ERROR_SUCCESS) {
        state_->Failed(status, key, "the key cannot be created");
    }
}

void Registry::Set(const std::string& key, const std::string& name, const std::string& value) {
    const std::string what = "the value \"" + name + "\" cannot be set";
    OpenKey open;
    if (const LSTATUS status = Create(key, KEY_SET_VALUE, &open); status != ERROR_SUCCESS) {
        state_->Failed(status, key, what);
        return;
    }
    std::wstring wideName;
    std::wstring data;
    if (!win32::Widen(name, &wideName) || !win32::Widen(value, &data)) {
        state_->Failed(GetLastError(), key, what);
        return;
    }
    const size_t bytes = (data.size() + 1) * sizeof(wchar_t);
    if (bytes > MAXDWORD) {
        state_->Failed(ERROR_INVALID_PARAMETER, key, what);
        return;
    }
    const LSTATUS status =
        ::RegSetValueExW(open.get(), wideName.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(bytes));
    if (status != ERROR_SUCCESS) {
        state_->Failed(status, key, what);
    }
}

void Registry::DeleteValue(const std::string& key, const std::string& name) {
    const std::string what = "the value \"" + name + "\" cannot be removed";
    OpenKey open;
    LSTATUS status = Open(key, KEY_SET_VALUE, &open);
    if (status == ERROR_SUCCESS) {
        std::wstring wideName;
        status = win32::Widen(name, &wideName) ? ::RegDeleteValueW(open.get(), wideName.c_str())
                                               : static_cast<LSTATUS>(GetLastError());
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        state_->Failed(status, key, what);
    }
}

// The key's subkeys and values go first, through the open key, so that they are the ones of
// its view; then the key itself, in the same view.
void Registry::DeleteTree(const std::string& key) {
    const std::string what = "the key cannot be removed";
    KeyPath path;
    if (const LSTATUS split = Split(key, &path); split != ERROR_SUCCESS) {
        state_->Failed(split, key, what);
        return;
    }
    if (path.below.find_first_not_of(L'\\') == std::wstring::npos) {
        state_->Failed(ERROR_ACCESS_DENIED, key, what);
        return;
    }
    OpenKey open;
    LSTATUS status = ::RegOpenKeyExW(
        path.root, path.below.c_str(), 0,
        DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | kView, open.Out());
    if (status == ERROR_SUCCESS) {
        status = ::RegDeleteTreeW(open.get(), nullptr);
    }
    if (status == ERROR_SUCCESS) {
        status = ::RegDeleteKeyExW(path.root, path.below.c_str(), kView, 0);
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        state_->Failed(status, key, what);
    }
}

std::vector<std::string> Registry::SubKeys(const std::string& key) const {
    std::vector<std::string> names;
    OpenKey open;
    if (Open(key, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &open) != ERROR_SUCCESS) {
        return names;
    }
    std::wstring name(MAX_PATH, L'\0');
    for (DWORD index = 0;;) {
        // Going in, the length is the room with the NUL; coming out, it is the name's length
        // without it. It must therefore be set afresh before each call, also when the same index
        // is retried with a larger buffer.
        DWORD length = static_cast<DWORD>(name.size());
        const LSTATUS status = ::RegEnumKeyExW(open.get(), index, name.data(), &length, nullptr,
                                               nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) {
            name.resize(name.size() * 2);
            continue;
        }
        // ERROR_NO_MORE_ITEMS is the usual end; another failure also ends the list, and the names
        // found so far are returned.
        if (status != ERROR_SUCCESS) {
            break;
        }
        std::string narrow;
        // A name that is not valid UTF-16 is left out, but the index still moves past it.
        if (win32::Narrow(name.substr(0, length), &narrow)) {
            names.push_back(std::move(narrow));
        }
        ++index;
    }
    // Enumeration promises no order, so the names are sorted without regard to ASCII case.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return Folded(a) < Folded(b);
    });
    return names;
}

bool Registry::HasSubKeys(const std::string& key) const {
    Counts counts;
    return CountsOf(key, &counts) && counts.subkeys > 0;
}

// Not the opposite of HasSubKeys(): a key with values but no subkeys gives false from both. A key
// whose counts cannot be had, such as a missing one, counts as empty.
bool Registry::IsEmpty(const std::string& key) const {
    Counts counts;
    return !CountsOf(key, &counts) || (counts.subkeys == 0 && counts.values == 0);
}

}  // namespace clipwerk::platform
