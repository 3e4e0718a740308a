/*
 * Converts in two passes: the first call measures, the second fills an output of exactly that
 * size. Both get the text's explicit length, so embedded NULs are converted like other characters
 * and no terminator is counted. The output is cleared at the start and again if the second pass
 * falls short, so a failure leaves no partial text. The system's error is copied to the platform
 * layer's last error, where callers look for the reason.
 */
#include "platform/win32/wide.h"

#include <windows.h>

#include <climits>

#include "platform/last_error.h"

namespace clipwerk::platform::win32 {

namespace {

bool Fail() {
    SetLastError(static_cast<int>(::GetLastError()));
    return false;
}

// The Win32 calls take lengths as int; a larger size would be mangled by the casts that follow
// this check.
bool TooLong(size_t size) {
    if (size <= static_cast<size_t>(INT_MAX)) {
        return false;
    }
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return true;
}

}  // namespace

bool Widen(const std::string& narrow, std::wstring* wide) {
    wide->clear();
    // The system calls reject a length of zero, so empty text has to succeed here.
    if (narrow.empty()) {
        return true;
    }
    if (TooLong(narrow.size())) {
        return false;
    }
    const int length = static_cast<int>(narrow.size());
    const int needed =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(), length, nullptr, 0);
    if (needed <= 0) {
        return Fail();
    }
    wide->resize(static_cast<size_t>(needed));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrow.data(), length, wide->data(),
                              needed) != needed) {
        wide->clear();
        return Fail();
    }
    return true;
}

bool Narrow(const std::wstring& wide, std::string* narrow) {
    narrow->clear();
    if (wide.empty()) {
        return true;
    }
    if (TooLong(wide.size())) {
        return false;
    }
    const int length = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length,
                                             nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return Fail();
    }
    narrow->resize(static_cast<size_t>(needed));
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, narrow->data(),
                              needed, nullptr, nullptr) != needed) {
        narrow->clear();
        return Fail();
    }
    return true;
}

}  // namespace clipwerk::platform::win32
