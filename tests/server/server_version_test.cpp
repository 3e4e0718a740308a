// The version block's values, now made from project(VERSION) and one header for both the
// resources and ClipwerkVersionValue: the same as the block has always held.
#include <gtest/gtest.h>

#include <string>

#include "clipwerk/clipwerk.h"

namespace {

struct Value {
    const char* name;
    const char* value;
};

TEST(VersionBlock, HoldsItsValues) {
    for (const Value& entry : {
             Value{"CompanyName", "Clipwerk project"},
             Value{"FileDescription", "ClipwerkLib Module"},
             Value{"FileVersion", "1, 0, 0, 1"},
             Value{"InternalName", "ClipwerkLib"},
             Value{"OriginalFilename", "ClipwerkLib.DLL"},
             Value{"ProductName", "ClipwerkLib Module"},
             Value{"ProductVersion", "1, 0, 0, 1"},
             Value{"OLESelfRegister", ""},
             Value{"ProjectName", "ClipwerkLib"},
         }) {
        const char* have = ClipwerkVersionValue(entry.name);
        ASSERT_NE(nullptr, have) << entry.name;
        EXPECT_EQ(std::string(entry.value), have) << entry.name;
    }
    EXPECT_EQ(nullptr, ClipwerkVersionValue("Comments"));
    EXPECT_EQ(nullptr, ClipwerkVersionValue(nullptr));
}

}  // namespace
