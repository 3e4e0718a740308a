// `clipwerk register` and `unregister` on a registry file they must not rewrite: the command
// fails, names the file and the reason (with the line that cannot be parsed), and the file
// stays as it was. On a file they may rewrite, the two together leave it as it was, its
// last line too.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

struct RefusedCase {
    const char* name;
    std::string text;  // the registry file's text; empty for a folder in its place
    mode_t mode;
    std::string reason;  // what the error says after the file's name
};

void PrintTo(const RefusedCase& value, std::ostream* out) { *out << value.name; }

class CliRegistryFile : public ::testing::Test {
protected:
    CliRegistryFile() {
        options_.workDir = dir_.path();
        options_.env = {"CLIPWERK_REGISTRY=" + registry_};
    }
    TempDir dir_;
    std::string registry_ = dir_.File("user.reg");
    CommandOptions options_;
};

class CliRegistry : public CliRegistryFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(CliRegistry, RefusesTheFileAndSaysWhy) {
    const RefusedCase& param = GetParam();
    if (param.text.empty()) {
        std::filesystem::create_directory(registry_);
    } else {
        WriteFile(registry_, Bytes(param.text.begin(), param.text.end()));
        ASSERT_EQ(0, ::chmod(registry_.c_str(), param.mode));
    }
    for (const std::string command : {"register", "unregister"}) {
        const CommandResult result = RunCommand({command}, options_);
        EXPECT_EQ(1, result.status) << command;
        EXPECT_EQ("", result.out) << command;
        const std::string expected = "clipwerk: " + command.substr(0, command.size() - 2) +
                                     "ration failed: " + registry_ + param.reason + " (0x";
        EXPECT_EQ(0u, result.err.find(expected)) << result.err;
        EXPECT_EQ(1u, std::count(result.err.begin(), result.err.end(), '\n')) << result.err;
    }
    if (!param.text.empty()) {
        ASSERT_EQ(0, ::chmod(registry_.c_str(), 0600));
        const Bytes after = ReadFile(registry_);
        EXPECT_EQ(param.text, std::string(after.begin(), after.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRegistry,
    ::testing::Values(
        RefusedCase{"LineThatCannotBeParsed",
                    "Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_CLASSES_ROOT\\.wav]\n@=\"soundrec\"\n\"Size\"=12\n",
                    0644,
                    ": line 5 cannot be parsed: the value has neither quoted text nor a type"},
        RefusedCase{"ReadOnly", "; kept by hand\n", 0444, " is read-only: it is left as it is"},
        RefusedCase{"Folder", "", 0, " is a folder"}),
    [](const auto& info) { return info.param.name; });

struct EndingCase {
    const char* name;
    std::string text;
};

void PrintTo(const EndingCase& value, std::ostream* out) { *out << value.name; }

class CliRegistryEnding : public CliRegistryFile,
                          public ::testing::WithParamInterface<EndingCase> {};

// Registration adds its keys below the file's last line and the file ends as it ended, with a
// line break or without one; unregistering gives back the file byte for byte.
TEST_P(CliRegistryEnding, RegisterAndUnregisterKeepTheLastLine) {
    const std::string& text = GetParam().text;
    WriteFile(registry_, Bytes(text.begin(), text.end()));
    CommandResult result = RunCommand({"register"}, options_);
    ASSERT_EQ(0, result.status) << result.err;
    const Bytes registered = ReadFile(registry_);
    ASSERT_GT(registered.size(), text.size());
    EXPECT_EQ(text.back() == '\n', registered.back() == '\n');
    result = RunCommand({"unregister"}, options_);
    ASSERT_EQ(0, result.status) << result.err;
    const Bytes after = ReadFile(registry_);
    EXPECT_EQ(text, std::string(after.begin(), after.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CliRegistryEnding,
    ::testing::Values(EndingCase{"LastLineWithoutABreak",
                                 "; kept by hand\n[HKEY_CURRENT_USER\\Software\\Mine]\n"
                                 "\"Kept\"=\"no line break\""},
                      EndingCase{"CrLfWithoutABreak", "; kept by hand\r\n; no line break"},
                      EndingCase{"LastLineWithABreak", "; kept by hand\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
