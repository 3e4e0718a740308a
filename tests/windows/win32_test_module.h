// The test DLL that lies beside the test program: its name, its exports' types, and its path.
#pragma once

#include <windows.h>

#include <string>

namespace clipwerk::test {

inline constexpr const char* kTestModuleName = "win32_test_module.dll";
using AnswerExport = int (*)();
using StartWorkerExport = BOOL (*)(HANDLE go, HANDLE done);

// The full path of the program that runs the tests, in UTF-16.
std::wstring ProgramPath();
// The full path of `name` in the program's folder, in UTF-16.
std::wstring BesideProgram(const std::string& name);

}  // namespace clipwerk::test
