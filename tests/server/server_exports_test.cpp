// The shared library exports its public API and nothing else, and carries its version block.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/module.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// The names of the defined dynamic symbols, demangled.
std::vector<std::string> ExportedNames() {
    // nm prints an address, a kind letter and a name for each symbol. -D reads the dynamic symbol
    // table, --defined-only drops what the library merely imports, and -C demangles, so C++ names
    // come back with the colons and spaces that the test below tells them by.
    std::vector<std::string> names;
    // The macro has to be a string literal, since it is joined to its neighbours at compile time;
    // the single quotes keep a path with spaces one word for the shell.
    const std::string command = "nm -D --defined-only -C '" CLIPWERK_SERVER_LIBRARY "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // An empty list is the only sign of failure: a missing nm still gives a pipe, just one without
    // symbol lines. The caller therefore has to refuse an empty list.
    if (pipe == nullptr) {
        return names;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // In `0000000000001234 T DllGetClassObject` the first space is at 16 and the second at 18,
        // so the name starts at 19. Cutting after the second space, not the last, keeps a
        // demangled name with spaces of its own whole. A line with fewer than two spaces is
        // skipped.
        const size_t kind = text.find(' ');
        const size_t name = kind == std::string::npos ? kind : text.find(' ', kind + 1);
        if (name != std::string::npos) {
            names.push_back(text.substr(name + 1));
        }
    }
    ::pclose(pipe);
    return names;
}

// Searching backwards from position 0 can match only at the start of the name:
// `std::vector<int>::~vector()` passes, while `typeinfo for clipwerk::X`, or a name with `std::`
// further in, does not.
bool IsStandardLibraryLeak(const std::string& name) {
    for (const char* prefix : {"std::", "typeinfo for std::", "typeinfo name for std::",
                               "vtable for std::", "guard variable for std::"}) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(ServerExports, OnlyThePublicApiIsExported) {
    // What may be exported, not what must be: a listed name that is absent goes unnoticed unless
    // the loop at the end of the test asks for it. A new export has to be added to one of the two
    // sets, spelled as nm prints it.
    const std::set<std::string> publicApi = {"DllGetClassObject",
                                             "DllCanUnloadNow",
                                             "DllRegisterServer",
                                             "DllUnregisterServer",
                                             "ClipwerkCreateObject",
                                             "ClipwerkVersionValue",
                                             "ClipwerkRegistryError",
                                             "ClipwerkInspectWave",
                                             "ClipwerkReadWaveLayout",
                                             "ClipwerkProbeWave",
                                             "ClipwerkCreateWindow",
                                             "ClipwerkDestroyWindow",
                                             "ClipwerkGetMessage",
                                             "ClipwerkWindowFd",
                                             "PostMessageA",
                                             "SysAllocString",
                                             "SysAllocStringLen",
                                             "SysFreeString",
                                             "SysStringLen",
                                             "IID_NULL",
                                             "IID_IUnknown",
                                             "IID_IDispatch",
                                             "IID_IClassFactory",
                                             "IID_IClipwerkTypeInfo",
                                             "IID_IClipwerk",
                                             "IID_IClipwerkFrames",
                                             "CLSID_Clipwerk",
                                             "LIBID_CLIPWERKLIBLib",
                                             "SetErrorInfo",
                                             "GetErrorInfo",
                                             "IID_IErrorInfo",
                                             "IID_ISupportErrorInfo",
                                             "SafeArrayCreateVector",
                                             "SafeArrayDestroy",
                                             "SafeArrayGetDim",
                                             "SafeArrayGetElemsize",
                                             "SafeArrayGetVartype",
                                             "SafeArrayGetLBound",
                                             "SafeArrayGetUBound",
                                             "SafeArrayAccessData",
                                             "SafeArrayUnaccessData",
                                             "VariantInit",
                                             "VariantClear",
                                             "VariantChangeType",
                                             "CreateErrorInfo",
                                             "IID_ICreateErrorInfo",
                                             "ClipwerkGetLastFailure",
                                             "ClipwerkDescribeFailure"};
    // The stand-ins of the event source's interfaces, and its events' identifier.
    const std::set<std::string> eventApi = {
        "DIID__IClipwerkEvents",     "IID_IConnectionPointContainer",
        "IID_IConnectionPoint",      "IID_IEnumConnections",
        "IID_IEnumConnectionPoints", "IID_IProvideClassInfo",
        "IID_IProvideClassInfo2",    "IID_IDispatchEx"};
    const std::vector<std::string> names = ExportedNames();
    ASSERT_FALSE(names.empty());
    std::set<std::string> found;
    for (const std::string& name : names) {
        if (name.rfind("__odr_asan.", 0) == 0) {
            continue;  // the address sanitizer's markers of the exported data
        }
        // The listed names are plain identifiers, so a colon or a space marks a demangled C++
        // name, which is tolerated only as a standard library leak. A name with neither has to be
        // listed, which also catches a global `Foo(int)`.
        if (publicApi.count(name) == 1 || eventApi.count(name) == 1) {
            found.insert(name);
        } else if (name.find(':') != std::string::npos || name.find(' ') != std::string::npos) {
            EXPECT_TRUE(IsStandardLibraryLeak(name)) << name;
        } else {
            ADD_FAILURE() << "exported: " << name;
        }
    }
    // These names are required: the loop above judges only names that are present, so a vanished
    // export would otherwise pass.
    for (const char* name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
          "ClipwerkCreateObject", "ClipwerkVersionValue"}) {
        EXPECT_EQ(1u, found.count(name)) << name;
    }
}

TEST(ServerExports, TheVersionBlockIsReadableFromTheLibrary) {
    platform::Module library;
    ASSERT_TRUE(library.Load(CLIPWERK_SERVER_LIBRARY));
    // The signature in the cast has to be kept equal to the export's by hand, as the compiler
    // cannot compare the two.
    auto value =
        reinterpret_cast<const char* (*)(const char*)>(library.Find("ClipwerkVersionValue"));
    ASSERT_NE(nullptr, value);
    // An entry with an empty text differs from an absent one: OLESelfRegister must give a pointer
    // to an empty string, whereas an unknown name gives null.
    const std::vector<std::pair<const char*, const char*>> block = {
        {"FileDescription", "ClipwerkLib Module"},
        {"ProductName", "ClipwerkLib Module"},
        {"InternalName", "ClipwerkLib"},
        {"OriginalFilename", "ClipwerkLib.DLL"},
        {"OLESelfRegister", ""},
        {"ProjectName", "ClipwerkLib"}};
    for (const auto& [name, expected] : block) {
        ASSERT_NE(nullptr, value(name)) << name;
        EXPECT_STREQ(expected, value(name)) << name;
    }
    // Only presence is asked for, so a new version number does not break the test.
    EXPECT_NE(nullptr, value("FileVersion"));
    EXPECT_EQ(nullptr, value("NoSuchEntry"));
    EXPECT_EQ(nullptr, value(nullptr));
}

}  // namespace
}  // namespace clipwerk::test
