// Modules: load, look up an export, release; and names that must not load anything.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/module.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

// Tests that a Module loads a library, finds its exports and unloads it on Release or destruction.
// This helper asks the loader itself: RTLD_NOLOAD loads nothing but adds a reference when the
// library is present, which has to be given back or the library would stay loaded. The checks
// after release need the Module to be the library's only holder in the process.
bool IsLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

TEST(Module, LoadFindAndRelease) {
    const std::string path = CaptureModulePath();
    platform::Module module;
    EXPECT_EQ(nullptr, module.Find("vquorlinlog")) << "nothing loaded yet";
    ASSERT_TRUE(module.Load(path));
    void* symbol = module.Find("vquorlinlog");
    ASSERT_NE(nullptr, symbol);
    EXPECT_EQ(path, platform::ModulePathOf(symbol));
    EXPECT_EQ(nullptr, module.Find("no_such_export"));
    module.Release();
    EXPECT_EQ(nullptr, module.Find("vquorlinlog"));
    EXPECT_FALSE(IsLoaded(path));
    module.Release();  // releasing twice is harmless
}

TEST(Module, DestructorReleases) {
    const std::string path = CaptureModulePath();
    {
        platform::Module module;
        ASSERT_TRUE(module.Load(path));
        EXPECT_TRUE(IsLoaded(path));
    }
    EXPECT_FALSE(IsLoaded(path));
}

TEST(Module, NamesThatLoadNothing) {
    TempDir dir;
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // Load sees it.
    std::ofstream(dir.File("fake.so")) << "not a library";
    for (const std::string& name :
         {std::string(), dir.File("missing.so"), dir.File("fake.so"), dir.path()}) {
        platform::Module module;
        EXPECT_FALSE(module.Load(name)) << "'" << name << "'";
        // On glibc a null handle means the whole program to dlsym, so a Find that passed one on
        // could return a symbol from elsewhere.
        EXPECT_EQ(nullptr, module.Find("main")) << "'" << name << "'";
    }
}

TEST(Module, ModulePathOfAnUnknownAddressIsEmpty) {
    int local = 0;
    EXPECT_EQ("", platform::ModulePathOf(&local));
}

}  // namespace
}  // namespace clipwerk::test
