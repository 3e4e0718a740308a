// The Win32 backend's modules: a DLL loads by its full path, also from a folder whose name is
// not ASCII and from one whose path is longer than MAX_PATH; exports are found or not; names that
// must load nothing fail with the system's reason; and the path of the module that holds an
// address names the DLL or the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/module.h"
#include "tests/windows/win32_temp_folder.h"
#include "tests/windows/win32_test_module.h"

namespace clipwerk::platform {
namespace {

using test::AnswerExport;
using test::BesideProgram;
using test::kTestModuleName;
using test::Wide;

// UTF-8 from UTF-16 by the system's own conversion, independent of the backend's.
std::string Utf8(const std::wstring& wide) {
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> text(static_cast<size_t>(size > 0 ? size : 1));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
    return text.data();
}

bool IsLoaded(const std::string& path) { return ::GetModuleHandleW(Wide(path).c_str()) != nullptr; }

// Loads `path`, calls its export and checks that the module that holds it names `path`.
void ExpectLoadsAndAnswers(const std::string& path) {
    Module module;
    ASSERT_TRUE(module.Load(path)) << path << ": " << GetLastError();
    EXPECT_TRUE(IsLoaded(path)) << path;
    const auto answer = reinterpret_cast<AnswerExport>(module.Find("Win32TestModuleAnswer"));
    ASSERT_NE(answer, nullptr) << path;
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(answer)), path);
    EXPECT_EQ(module.Find("NoSuchExport"), nullptr);
    module.Release();
    EXPECT_FALSE(IsLoaded(path)) << path;
}

TEST(Win32Module, LoadFindAndRelease) {
    const std::string path = Utf8(BesideProgram(kTestModuleName));
    Module module;
    EXPECT_EQ(module.Find("Win32TestModuleAnswer"), nullptr) << "nothing loaded yet";
    ExpectLoadsAndAnswers(path);
    ASSERT_TRUE(module.Load(path));
    ASSERT_NE(module.Find("Win32TestModuleAnswer"), nullptr);
    // A second load releases the first: one reference, given back once.
    ASSERT_TRUE(module.Load(path));
    module.Release();
    EXPECT_EQ(module.Find("Win32TestModuleAnswer"), nullptr);
    EXPECT_FALSE(IsLoaded(path));
    module.Release();  // releasing twice is harmless
}

TEST(Win32Module, TheDestructorReleases) {
    const std::string path = Utf8(BesideProgram(kTestModuleName));
    {
        Module module;
        ASSERT_TRUE(module.Load(path)) << GetLastError();
        EXPECT_TRUE(IsLoaded(path));
    }
    EXPECT_FALSE(IsLoaded(path));
}

TEST(Win32Module, ADllInAFolderWhoseNameIsNotAscii) {
    test::Win32TempFolder folder;
    const std::string inner = folder /
                              "M\xC3\xB6"
                              "bius \xF0\x9D\x84\x9E";
    ASSERT_TRUE(::CreateDirectoryW(Wide(inner).c_str(), nullptr)) << ::GetLastError();
    const std::string path = inner +
                             "\\\xC3\xBC"
                             "ber \xF0\x9D\x84\x9E.dll";
    ASSERT_TRUE(::CopyFileW(BesideProgram(kTestModuleName).c_str(), Wide(path).c_str(), TRUE))
        << ::GetLastError();
    ExpectLoadsAndAnswers(path);
}

// A path longer than MAX_PATH, in the "\\?\" form that such paths take.
class LongFolder {
public:
    explicit LongFolder(const std::string& base) : path_("\\\\?\\" + base) {
        for (int level = 0; level < 3; ++level) {
            path_ += std::string(100, static_cast<char>('a' + level));
            if (!::CreateDirectoryW(Wide(path_).c_str(), nullptr)) {
                return;
            }
            levels_.push_back(path_);
            path_ += "\\";
        }
    }
    ~LongFolder() {
        for (const std::string& file : files_) {
            ::DeleteFileW(Wide(file).c_str());
        }
        for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
            ::RemoveDirectoryW(Wide(*level).c_str());
        }
    }
    LongFolder(const LongFolder&) = delete;
    LongFolder& operator=(const LongFolder&) = delete;

    bool Made() const { return levels_.size() == 3; }
    std::string Add(const std::string& name) {
        files_.push_back(path_ + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> levels_;
    std::vector<std::string> files_;
};

TEST(Win32Module, ThePathOfAModuleLongerThanMaxPathIsWhole) {
    test::Win32TempFolder folder;
    LongFolder longFolder(folder.Path());
    ASSERT_TRUE(longFolder.Made()) << ::GetLastError();
    const std::string path = longFolder.Add(kTestModuleName);
    ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_TRUE(::CopyFileW(BesideProgram(kTestModuleName).c_str(), Wide(path).c_str(), TRUE))
        << ::GetLastError();
    Module module;
    ASSERT_TRUE(module.Load(path)) << GetLastError();
    const void* answer = module.Find("Win32TestModuleAnswer");
    ASSERT_NE(answer, nullptr);
    std::string found = ModulePathOf(answer);
    ASSERT_FALSE(found.empty()) << GetLastError();
    // The system may give the name with or without its "\\?\" start; the rest is whole.
    if (found.rfind("\\\\?\\", 0) != 0) {
        found = "\\\\?\\" + found;
    }
    EXPECT_EQ(found, path);
}

TEST(Win32Module, NamesThatLoadNothing) {
    test::Win32TempFolder folder;
    std::ofstream((folder / "fake.dll").c_str()) << "not a library";
    const std::string real = Utf8(BesideProgram(kTestModuleName));
    struct Case {
        const char* what;
        std::string name;
        int error;  // the last error it leaves; 0 for any
    };
    const Case cases[] = {
        {"an empty name", "", ERROR_INVALID_NAME},
        {"a missing file", folder / "missing.dll", ERROR_MOD_NOT_FOUND},
        {"a file that is no library", folder / "fake.dll", 0},
        {"a folder", folder.Path(), 0},
        {"malformed UTF-8", folder / "\xFF\xFE.dll", ERROR_NO_UNICODE_TRANSLATION},
        {"a real library's name with a NUL and more after it", real + std::string(1, '\0') + "more",
         ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        Module module;
        SetLastError(0);
        EXPECT_FALSE(module.Load(c.name)) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        } else {
            EXPECT_NE(GetLastError(), 0) << c.what;
        }
        EXPECT_EQ(module.Find("Win32TestModuleAnswer"), nullptr) << c.what;
    }
    EXPECT_FALSE(IsLoaded(real));
}

TEST(Win32Module, ThePathOfTheProgramOrOfNoModule) {
    const std::string program = Utf8(test::ProgramPath());
    EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&Utf8)), program);
    static const int inTheProgram = 1;
    EXPECT_EQ(ModulePathOf(&inTheProgram), program);
    int onTheStack = 0;
    EXPECT_EQ(ModulePathOf(&onTheStack), "");
    EXPECT_EQ(ModulePathOf(nullptr), "");
}

}  // namespace
}  // namespace clipwerk::platform
