/*
 * Finds the running program's full path and builds the paths of its neighbours from it,
 * independent of the current directory.
 */
#include <windows.h>

#include <stdexcept>
#include <string>

#include "tests/windows/win32_temp_folder.h"
#include "tests/windows/win32_test_module.h"

namespace clipwerk::test {

std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), size);
        if (length == 0) {
            throw std::runtime_error("no path of the test program");
        }
        // A buffer that is too short yields a cut path and a length equal to its size, so it
        // doubles, 260 to 520, and asks again.
        if (length < size) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring BesideProgram(const std::string& name) {
    const std::wstring program = ProgramPath();
    return program.substr(0, program.find_last_of(L"\\/") + 1) + Wide(name);
}

}  // namespace clipwerk::test
