// The log relay on Windows finds the log module's path in the registry's 32-bit view, the one a
// 32-bit DLL reads: a value written only in the 64-bit view is not found. The tests change the
// value that every test program reads, so they run alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/log_relay.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

constexpr wchar_t kKey[] = L"SOFTWARE\\Brevane Corporation\\Quorlin";
constexpr wchar_t kValue[] = L"QuorlinLogModulePath";

// Sets (or, for an empty path, removes) the value in one view of the registry.
void SetInView(REGSAM view, const std::wstring& path) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                                               KEY_SET_VALUE | view, nullptr, &key, nullptr));
    if (path.empty()) {
        const LONG removed = ::RegDeleteValueW(key, kValue);
        EXPECT_TRUE(removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND) << removed;
    } else {
        EXPECT_EQ(
            ERROR_SUCCESS,
            ::RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))));
    }
    ::RegCloseKey(key);
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(Win32LogRelay, FindsTheValueOfThe32BitViewOnly) {
    TempDir dir;
    LogCapture log(dir);  // sets the value in the 32-bit view
    std::string path;
    ASSERT_TRUE(host::GetLogModulePath(&path));
    EXPECT_EQ(CaptureModulePath(), path);
    host::LogError("found %d", 32);
    EXPECT_EQ(std::vector<std::string>{"found 32"}, log.Lines());

    SetInView(KEY_WOW64_32KEY, L"");
    SetInView(KEY_WOW64_64KEY, Wide(CaptureModulePath()));
    log.Clear();
    EXPECT_FALSE(host::GetLogModulePath(&path));
    host::LogError("lost %d", 64);
    EXPECT_TRUE(log.Lines().empty()) << "the 64-bit view's value was used";

    SetInView(KEY_WOW64_64KEY, L"");
    SetInView(KEY_WOW64_32KEY, Wide(CaptureModulePath()));
}

}  // namespace
}  // namespace clipwerk::test
