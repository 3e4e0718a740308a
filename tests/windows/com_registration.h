// ClipwerkLib.dll as the system registers it: the 32-bit regsvr32 run as a process of its own,
// and the class's keys read back through the registry's 32-bit view, as a 32-bit client sees them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace clipwerk::test {

// The full path of the DLL that the build made, as the system writes it (backslashes).
std::wstring BuiltDllPath();

// The 32-bit regsvr32: in the system's WOW64 folder on 64-bit Windows, else in its own folder.
std::wstring Regsvr32Path();

// Runs regsvr32 with `arguments` (e.g. L"/s \"C:\\x.dll\"") and waits for it: its exit code, or
// std::nullopt when it could not be started or did not end within a minute.
std::optional<DWORD> RunRegsvr32(const std::wstring& arguments);

// regsvr32 /s (or /u /s) of `dll`, quoted: its exit code as above.
std::optional<DWORD> Register(const std::wstring& dll);
std::optional<DWORD> Unregister(const std::wstring& dll);

// HKEY_CLASSES_ROOT\`key` in the given view (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
bool HasClassesKey(const std::wstring& key, REGSAM view = KEY_WOW64_32KEY);
// The REG_SZ value `name` ("" for the default value) of HKEY_CLASSES_ROOT\`key`; std::nullopt
// when the key or the value is missing or is not a string.
std::optional<std::wstring> ClassesValue(const std::wstring& key, const std::wstring& name,
                                         REGSAM view = KEY_WOW64_32KEY);
// The number of subkeys of HKEY_CLASSES_ROOT\`key` in the 32-bit view; -1 when it cannot be read.
long ClassesSubKeyCount(const std::wstring& key);

// A GUID in the registry's form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::wstring GuidText(REFGUID guid);

}  // namespace clipwerk::test
