// The Win32 backend's registry: edits and reads under a test key of its own in the current
// user's and the machine's keys, the 32-bit view that the 32-bit component sees (a value in
// the 64-bit view alone is not found), names and data beyond ASCII, and the failed edit that
// Save() reports. The checks read and write through the Reg* calls themselves as well.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/registry.h"
#include "tests/windows/win32_temp_folder.h"

namespace clipwerk::platform {
namespace {

using test::Wide;

struct RootCase {
    const char* name;
    HKEY root;
    const wchar_t* parent;  // the test key's parent below the root
    bool viewsApart;        // the 64-bit view of the test key is another key than the 32-bit one's
};

void PrintTo(const RootCase& root, std::ostream* out) { *out << root.name; }

// The classes' keys are where the registrar writes: CLSID is one that each view has apart.
const RootCase kRoots[] = {
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER, L"Software", false},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, L"Software", true},
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT, L"CLSID", true},
};

std::wstring TestKeyBelow(const std::wstring& parent = L"Software") {
    return parent + L"\\Clipwerk registry test " + std::to_wstring(::GetCurrentProcessId());
}

void RemoveInBothViews(HKEY root, const std::wstring& below) {
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(root, below.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
            ::RegDeleteTreeW(key, nullptr);
            ::RegCloseKey(key);
            ::RegDeleteKeyExW(root, below.c_str(), view, 0);
        }
    }
}

// A REG_SZ written through the calls themselves, in the view given.
LSTATUS WriteRaw(HKEY root, const std::wstring& below, REGSAM view, const std::wstring& name,
                 DWORD type, const void* data, DWORD bytes) {
    HKEY key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(root, below.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE | view, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status =
            ::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes);
        ::RegCloseKey(key);
    }
    return status;
}

LSTATUS WriteRawText(HKEY root, const std::wstring& below, REGSAM view, const std::wstring& name,
                     const std::wstring& text) {
    return WriteRaw(root, below, view, name, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The REG_SZ value as the calls read it in the view given; empty when missing.
std::optional<std::wstring> ReadRaw(HKEY root, const std::wstring& below, REGSAM view,
                                    const std::wstring& name) {
    wchar_t data[512] = {};
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    const LSTATUS status = ::RegGetValueW(
        root, below.c_str(), name.c_str(),
        RRF_RT_REG_SZ | (view == KEY_WOW64_64KEY ? RRF_SUBKEY_WOW6464KEY : RRF_SUBKEY_WOW6432KEY),
        nullptr, data, &bytes);
    return status == ERROR_SUCCESS ? std::optional<std::wstring>(data) : std::nullopt;
}

bool RawKeyExists(HKEY root, const std::wstring& below, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, below.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

class Win32Registry : public ::testing::TestWithParam<RootCase> {
protected:
    void SetUp() override {
        RemoveInBothViews(GetParam().root, below_);
        ASSERT_TRUE(registry_.Load());
    }
    void TearDown() override { RemoveInBothViews(GetParam().root, below_); }

    // The test key's full path, with `rest` below it.
    std::string Key(const std::string& rest = "") const {
        std::string narrow;
        for (const wchar_t c : below_) {
            narrow.push_back(static_cast<char>(c));  // the test key's name is ASCII
        }
        return std::string(GetParam().name) + "\\" + narrow + (rest.empty() ? "" : "\\" + rest);
    }
    std::wstring Below(const std::wstring& rest = L"") const {
        return below_ + (rest.empty() ? L"" : L"\\" + rest);
    }

    const std::wstring below_ = TestKeyBelow(GetParam().parent);
    Registry registry_;
};

TEST_P(Win32Registry, SetGetDeleteAndSubKeysRoundTrip) {
    registry_.Set(Key("App"), "Path", "C:\\Program Files\\App\\app.dll");
    registry_.Set(Key("App"), "", "the default");
    registry_.Set(Key("App\\Deep\\Deeper"), "x", "y");
    registry_.CreateKey(Key("Zeta"));
    registry_.CreateKey(Key("alpha"));
    registry_.CreateKey(Key("Beta"));
    ASSERT_TRUE(registry_.Save()) << LastRegistryError();
    EXPECT_EQ("", LastRegistryError());

    EXPECT_TRUE(registry_.HasKey(Key("APP")));
    EXPECT_TRUE(registry_.HasKey(Key("app\\deep")));
    EXPECT_FALSE(registry_.HasKey(Key("Missing")));
    EXPECT_EQ("C:\\Program Files\\App\\app.dll", registry_.Get(Key("app"), "PATH"));
    EXPECT_EQ("the default", registry_.Get(Key("App"), ""));
    EXPECT_EQ(std::nullopt, registry_.Get(Key("App"), "Missing"));
    EXPECT_EQ(std::nullopt, registry_.Get(Key("Missing"), "Path"));
    // What the calls themselves read, in the 32-bit view; the 64-bit view has it only where the
    // two views are one key.
    EXPECT_EQ(L"C:\\Program Files\\App\\app.dll",
              ReadRaw(GetParam().root, Below(L"App"), KEY_WOW64_32KEY, L"Path"));
    EXPECT_EQ(!GetParam().viewsApart,
              ReadRaw(GetParam().root, Below(L"App"), KEY_WOW64_64KEY, L"Path").has_value());

    EXPECT_EQ((std::vector<std::string>{"alpha", "App", "Beta", "Zeta"}), registry_.SubKeys(Key()));
    EXPECT_EQ(std::vector<std::string>{"Deeper"}, registry_.SubKeys(Key("App\\Deep")));
    EXPECT_TRUE(registry_.SubKeys(Key("Missing")).empty());
    EXPECT_TRUE(registry_.HasSubKeys(Key("App")));
    EXPECT_FALSE(registry_.HasSubKeys(Key("Zeta")));
    EXPECT_FALSE(registry_.HasSubKeys(Key("Missing")));
    EXPECT_TRUE(registry_.IsEmpty(Key("Zeta")));
    EXPECT_TRUE(registry_.IsEmpty(Key("Missing")));
    EXPECT_FALSE(registry_.IsEmpty(Key("App")));
    EXPECT_FALSE(registry_.IsEmpty(Key("App\\Deep")));  // a subkey, no values

    // A value of another type by the name is replaced by the string.
    const DWORD number = 7;
    ASSERT_EQ(ERROR_SUCCESS, WriteRaw(GetParam().root, Below(L"Zeta"), KEY_WOW64_32KEY, L"Level",
                                      REG_DWORD, &number, sizeof(number)));
    EXPECT_EQ(std::nullopt, registry_.Get(Key("Zeta"), "Level"));
    EXPECT_FALSE(registry_.IsEmpty(Key("Zeta")));
    registry_.Set(Key("Zeta"), "level", "seven");
    registry_.Set(Key("App"), "Path", "D:\\app.dll");
    EXPECT_EQ("seven", registry_.Get(Key("Zeta"), "Level"));
    EXPECT_EQ("D:\\app.dll", registry_.Get(Key("App"), "Path"));

    registry_.DeleteValue(Key("App"), "path");
    registry_.DeleteValue(Key("App"), "path");      // gone already: no failure
    registry_.DeleteValue(Key("Missing"), "path");  // no such key: no failure
    EXPECT_EQ(std::nullopt, registry_.Get(Key("App"), "Path"));
    EXPECT_EQ("the default", registry_.Get(Key("App"), ""));

    registry_.DeleteTree(Key("app"));
    registry_.DeleteTree(Key("Missing"));  // no failure
    EXPECT_FALSE(registry_.HasKey(Key("App")));
    EXPECT_FALSE(RawKeyExists(GetParam().root, Below(L"App\\Deep\\Deeper"), KEY_WOW64_32KEY));
    EXPECT_EQ((std::vector<std::string>{"alpha", "Beta", "Zeta"}), registry_.SubKeys(Key()));
    registry_.DeleteTree(Key());
    EXPECT_FALSE(RawKeyExists(GetParam().root, below_, KEY_WOW64_32KEY));
    EXPECT_TRUE(registry_.Save()) << LastRegistryError();
}

// A key, a value name and data beyond ASCII, one character outside the basic plane among them.
TEST_P(Win32Registry, NamesAndDataBeyondAsciiRoundTrip) {
    const std::string key = "Über Ключ 日本";
    const std::string name = "Größe";
    const std::string data = "naïve — ✓ \xF0\x9D\x84\x9E";  // U+1D11E as a surrogate pair
    registry_.Set(Key(key), name, data);
    ASSERT_TRUE(registry_.Save()) << LastRegistryError();
    EXPECT_EQ(data, registry_.Get(Key(key), name));
    EXPECT_EQ(data, ReadRegistryValue(Key(key), name));
    EXPECT_EQ(std::vector<std::string>{key}, registry_.SubKeys(Key()));
    EXPECT_EQ(Wide(data), ReadRaw(GetParam().root, Below(Wide(key)), KEY_WOW64_32KEY, Wide(name)));
    registry_.DeleteValue(Key(key), name);
    EXPECT_EQ(std::nullopt, registry_.Get(Key(key), name));
    registry_.DeleteTree(Key(key));
    EXPECT_FALSE(registry_.HasKey(Key(key)));
    EXPECT_TRUE(registry_.Save()) << LastRegistryError();
}

INSTANTIATE_TEST_SUITE_P(Roots, Win32Registry, ::testing::ValuesIn(kRoots),
                         [](const ::testing::TestParamInfo<RootCase>& info) {
                             return std::string(info.param.name).substr(5);  // past "HKEY_"
                         });

class Win32RegistryRead : public ::testing::Test {
protected:
    void SetUp() override { RemoveInBothViews(HKEY_LOCAL_MACHINE, below_); }
    void TearDown() override { RemoveInBothViews(HKEY_LOCAL_MACHINE, below_); }

    std::string Key() const {
        return "HKEY_LOCAL_MACHINE\\" + std::string(below_.begin(), below_.end());
    }

    const std::wstring below_ = TestKeyBelow();
};

TEST_F(Win32RegistryRead, FindsTheThirtyTwoBitViewOnly) {
    ASSERT_EQ(ERROR_SUCCESS,
              WriteRawText(HKEY_LOCAL_MACHINE, below_, KEY_WOW64_32KEY, L"Here", L"32-bit"));
    ASSERT_EQ(ERROR_SUCCESS,
              WriteRawText(HKEY_LOCAL_MACHINE, below_, KEY_WOW64_64KEY, L"There", L"64-bit"));
    EXPECT_EQ("32-bit", ReadRegistryValue(Key(), "Here"));
    EXPECT_EQ("32-bit", ReadRegistryValue(Key(), "HERE"));
    EXPECT_EQ(std::nullopt, ReadRegistryValue(Key(), "There"));
    Registry registry;
    ASSERT_TRUE(registry.Load());
    EXPECT_EQ(std::nullopt, registry.Get(Key(), "There"));
}

TEST_F(Win32RegistryRead, ReadsStringsUpToTheirFirstNulAndNothingElse) {
    const wchar_t withNul[] = L"abc\0def";
    const wchar_t unterminated[] = {L'x', L'y', L'z'};
    const DWORD number = 3;
    const wchar_t expand[] = L"%SystemRoot%\\log.dll";
    struct Raw {
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD bytes;
    };
    const Raw raws[] = {
        {L"WithNul", REG_SZ, withNul, sizeof(withNul)},
        {L"Unterminated", REG_SZ, unterminated, sizeof(unterminated)},
        {L"Empty", REG_SZ, L"", sizeof(wchar_t)},
        {L"Number", REG_DWORD, &number, sizeof(number)},
        {L"Expand", REG_EXPAND_SZ, expand, sizeof(expand)},
    };
    for (const Raw& raw : raws) {
        ASSERT_EQ(ERROR_SUCCESS, WriteRaw(HKEY_LOCAL_MACHINE, below_, KEY_WOW64_32KEY, raw.name,
                                          raw.type, raw.data, raw.bytes));
    }
    const std::string big(5000, 'b');  // beyond any first guess of a buffer
    ASSERT_EQ(ERROR_SUCCESS,
              WriteRawText(HKEY_LOCAL_MACHINE, below_, KEY_WOW64_32KEY, L"Big", Wide(big)));

    struct ReadCase {
        const char* name;
        std::optional<std::string> expected;
    };
    const ReadCase cases[] = {
        {"WithNul", "abc"},
        {"Unterminated", "xyz"},
        {"Empty", ""},
        {"Big", big},
        {"Number", std::nullopt},
        {"Expand", std::nullopt},
        {"Missing", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(c.expected, ReadRegistryValue(Key(), c.name)) << c.name;
    }
    EXPECT_EQ(std::nullopt, ReadRegistryValue(Key() + "\\Missing", "WithNul"));
    EXPECT_EQ(std::nullopt, ReadRegistryValue("HKEY_NOWHERE\\Software", "WithNul"));
    EXPECT_EQ(std::nullopt, ReadRegistryValue(Key(), "bad \xFF name"));
}

// Each edit that fails makes Save() false, with the system's code and words naming the key;
// the edits after it still take effect, and the first failure is the one reported.
TEST_F(Win32RegistryRead, SaveAfterAFailedEditIsFalse) {
    // A volatile key, under which the system refuses a key that is kept. The test key above it
    // is kept: it would be made volatile with it otherwise.
    ASSERT_EQ(ERROR_SUCCESS,
              WriteRawText(HKEY_LOCAL_MACHINE, below_, KEY_WOW64_32KEY, L"Kept", L"kept"));
    HKEY volatileKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (below_ + L"\\Volatile").c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                                &volatileKey, nullptr));
    ::RegCloseKey(volatileKey);

    struct FailCase {
        const char* what;
        std::string key;
        void (*edit)(Registry&, const std::string& key);
        int error;
    };
    const FailCase cases[] = {
        {"a kept key under a volatile one", Key() + "\\Volatile\\Kept",
         [](Registry& r, const std::string& k) { r.Set(k, "v", "x"); },
         ERROR_CHILD_MUST_BE_VOLATILE},
        {"the same through CreateKey", Key() + "\\Volatile\\Kept",
         [](Registry& r, const std::string& k) { r.CreateKey(k); }, ERROR_CHILD_MUST_BE_VOLATILE},
        {"a root that does not exist", "HKEY_NOWHERE\\Software\\X",
         [](Registry& r, const std::string& k) { r.Set(k, "v", "x"); }, ERROR_INVALID_PARAMETER},
        {"a name that is not UTF-8", Key() + "\\bad \xFF name",
         [](Registry& r, const std::string& k) { r.CreateKey(k); }, ERROR_NO_UNICODE_TRANSLATION},
        {"data that is not UTF-8", Key(),
         [](Registry& r, const std::string& k) { r.Set(k, "v", "bad \xC3"); },
         ERROR_NO_UNICODE_TRANSLATION},
        {"a whole root removed", "HKEY_CURRENT_USER",
         [](Registry& r, const std::string& k) { r.DeleteTree(k); }, ERROR_ACCESS_DENIED},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        Registry registry;
        ASSERT_TRUE(registry.Load());
        c.edit(registry, c.key);
        registry.Set(Key() + "\\After", "v", "later edits still apply");
        registry.Set("HKEY_NOWHERE\\Y", "v", "a second failure");
        SetLastError(0);
        EXPECT_FALSE(registry.Save());
        EXPECT_EQ(c.error, GetLastError());
        const std::string words = LastRegistryError();
        EXPECT_EQ(0u, words.find(c.key + ": ")) << words;
        EXPECT_NE(std::string::npos, words.find("error " + std::to_string(c.error))) << words;
        EXPECT_EQ("later edits still apply", registry.Get(Key() + "\\After", "v"));
        // Loading again starts afresh.
        ASSERT_TRUE(registry.Load());
        EXPECT_EQ("", LastRegistryError());
        EXPECT_TRUE(registry.Save());
    }
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, L"Software", KEY_WOW64_32KEY));
    EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, below_ + L"\\Volatile\\Kept", KEY_WOW64_32KEY));
}

}  // namespace
}  // namespace clipwerk::platform
