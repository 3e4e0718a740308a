// The UTF-16 names that the Win32 calls take, from the UTF-8 names that the platform layer's
// interfaces carry, and back. Both directions refuse malformed text instead of replacing it, so
// that a bad name never opens a different file.
#pragma once

#include <string>

namespace clipwerk::platform::win32 {

// False, with the last error set (ERROR_NO_UNICODE_TRANSLATION for malformed UTF-8), on failure.
bool Widen(const std::string& narrow, std::wstring* wide);
bool Narrow(const std::wstring& wide, std::string* narrow);

}  // namespace clipwerk::platform::win32
