// The registry file: its text form, names without regard to case, trees, atomic saves and where
// the file is found.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/last_error.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using platform::RegistryFile;

// Each doubled backslash is a C++ escape, so the key holds single ones. The name mixes case and
// has a blank in it, which the tests on case and on spelling rely on.
const std::string kQuorlin = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin";

// The string is built from a range and not from a C string, so zero bytes, as random test data may
// hold, stay part of the text and of its length.
std::string Text(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes exactly the characters of the string: no line break is added or changed, which the
// byte-for-byte comparisons need.
void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

// readdir gives names in no fixed order, so callers compare the whole list only where they expect
// a single name, and the size otherwise. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

TEST(Registry, ParsesKeysValuesDefaultsAndEscapes) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    // The sections end their lines differently on purpose, CRLF in the first and LF in the second.
    // The escapes are doubled for C++: four backslashes here are two in the file and one in the
    // value that is read, and the file's backslash with a quote is read as a plain quote.
    WriteText(path,
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "; a comment\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin]\r\n"
              "\"QuorlinLogModulePath\"=\"/opt/q/lib\\\\quorlin \\\"log\\\".so\"\r\n"
              "@=\"the default\"\r\n"
              "\"Number\"=dword:00000001\r\n"
              "\r\n"
              "[HKEY_CLASSES_ROOT\\Clipwerk.Clipwerk]\n"
              "@=\"Clipwerk Class\"\n");
    RegistryFile registry(path);
    ASSERT_TRUE(registry.Load());
    EXPECT_EQ("/opt/q/lib\\quorlin \"log\".so", registry.Get(kQuorlin, "QuorlinLogModulePath"));
    // The empty name stands for the key's default value, which the file writes as @ without
    // quotes.
    EXPECT_EQ("the default", registry.Get(kQuorlin, ""));
    EXPECT_EQ(std::nullopt, registry.Get(kQuorlin, "Number")) << "only strings are held";
    EXPECT_EQ("Clipwerk Class", registry.Get("HKEY_CLASSES_ROOT\\Clipwerk.Clipwerk", ""));
    EXPECT_EQ(std::nullopt, registry.Get(kQuorlin, "Missing"));
    EXPECT_EQ(std::nullopt, registry.Get("HKEY_LOCAL_MACHINE\\Missing", ""));
}

TEST(Registry, SaveAndLoadRoundTripEveryCharacter) {
    TempDir dir;
    // Neither folder exists yet, so this also covers a save that must first make more than one
    // level of folders.
    const std::string path = dir.File("sub/folder/r.reg");
    RegistryFile saved(path);
    // The value ends in a backslash. Written without an escape, it would join the closing quote
    // and the text would have no end on its line.
    saved.Set(kQuorlin, "QuorlinLogModulePath", "C:\\Program Files\\\"q\"\\log.dll\\");
    saved.Set(kQuorlin, "", "default \\ value");
    // Real line breaks stand beside a backslash followed by the letter n. After loading, the two
    // must still differ, so an encoding that writes a line feed as backslash-n has to escape the
    // backslash as well.
    saved.Set(kQuorlin, "Lines", "one\ntwo\r\nthree\\n");
    // Text in brackets must not be taken for a key line when it is read back.
    saved.Set(kQuorlin, "Brackets", "[not a key]");
    saved.Set(kQuorlin, "Empty", "");
    // This key has no values, so its own line in the file is all that can carry it through the
    // save.
    saved.CreateKey("HKEY_CLASSES_ROOT\\Empty Key");
    ASSERT_TRUE(saved.Save()) << "the folders are made as needed";

    RegistryFile loaded(path);
    ASSERT_TRUE(loaded.Load());
    // The object that was saved serves as the reference. For the name Empty, a value of no
    // characters must come back as an empty string and not as a missing value.
    for (const char* name : {"QuorlinLogModulePath", "", "Lines", "Brackets", "Empty"}) {
        EXPECT_EQ(saved.Get(kQuorlin, name), loaded.Get(kQuorlin, name)) << name;
    }
    EXPECT_TRUE(loaded.HasKey("HKEY_CLASSES_ROOT\\Empty Key"));
    EXPECT_TRUE(loaded.IsEmpty("HKEY_CLASSES_ROOT\\Empty Key"));
    EXPECT_NE(std::string::npos, Text(path).find("@=\"default \\\\ value\""));
    EXPECT_NE(std::string::npos, Text(path).find("[HKEY_CLASSES_ROOT\\Empty Key]"));
}

TEST(Registry, KeysAndValueNamesIgnoreCase) {
    // Neither Load nor Save is called, so the path is never used and the test works on memory
    // alone.
    RegistryFile registry("/nonexistent/r.reg");
    registry.Set(kQuorlin, "QuorlinLogModulePath", "first");
    // The same key and value in another case: this must overwrite the first text, not add a second
    // key beside it.
    registry.Set("hkey_local_machine\\software\\BREVANE corporation\\quorlin",
                 "quorlinlogmodulepath", "second");
    EXPECT_EQ("second", registry.Get(kQuorlin, "QUORLINLOGMODULEPATH"));
    // SubKeys names the direct child only, although values were set one level deeper, and gives
    // the spelling used when the key was first set. A second entry here would mean that the
    // upper-case spelling had made a key of its own.
    EXPECT_EQ(std::vector<std::string>{"Brevane Corporation"},
              registry.SubKeys("hkey_local_machine\\SOFTWARE"));
    registry.DeleteValue("HKEY_LOCAL_MACHINE\\Software\\Brevane Corporation\\QUORLIN",
                         "QuorlinLogModulePATH");
    EXPECT_EQ(std::nullopt, registry.Get(kQuorlin, "QuorlinLogModulePath"));
    EXPECT_TRUE(registry.HasKey(kQuorlin)) << "deleting a value keeps its key";
}

TEST(Registry, DeleteTreeRemovesTheKeyAndItsSubkeysOnly) {
    RegistryFile registry("/nonexistent/r.reg");
    const std::string root = "HKEY_CLASSES_ROOT\\CLSID\\{1234}";
    registry.Set(root, "", "Clipwerk");
    registry.Set(root + "\\InprocServer32", "ThreadingModel", "Apartment");
    registry.Set(root + "\\InprocServer32\\Deeper", "", "x");
    // This key begins with all the characters of the deleted one but has no backslash after them.
    // A plain prefix comparison would wrongly delete it too.
    registry.Set(root + "Sibling", "", "kept: a longer name is no subkey");
    registry.Set("HKEY_CLASSES_ROOT\\CLSID", "", "kept: the parent");
    registry.Set("HKEY_CLASSES_ROOT\\Other\\{1234}", "", "kept: same leaf elsewhere");

    // Deleting in lower case shows that the tree, like a single lookup, is matched without regard
    // to case.
    registry.DeleteTree("hkey_classes_root\\clsid\\{1234}");
    EXPECT_FALSE(registry.HasKey(root));
    EXPECT_FALSE(registry.HasKey(root + "\\InprocServer32"));
    EXPECT_FALSE(registry.HasKey(root + "\\InprocServer32\\Deeper"));
    EXPECT_TRUE(registry.HasKey(root + "Sibling"));
    EXPECT_TRUE(registry.HasKey("HKEY_CLASSES_ROOT\\CLSID"));
    EXPECT_TRUE(registry.HasKey("HKEY_CLASSES_ROOT\\Other\\{1234}"));
    // Of the two children only the sibling is left, so the parent's list follows the deletion.
    EXPECT_EQ(std::vector<std::string>{"{1234}Sibling"},
              registry.SubKeys("HKEY_CLASSES_ROOT\\CLSID"));
    EXPECT_FALSE(registry.IsEmpty("HKEY_CLASSES_ROOT\\CLSID"));
}

TEST(Registry, KeyLineWithTrailingBlanksStillStartsItsKey) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    // A blank and a tab follow the second key's bracket. If that line were not taken as a key
    // line, the value "b" would land in key A and replace "a" there.
    WriteText(path,
              "[HKEY_CLASSES_ROOT\\A]\n\"v\"=\"a\"\n"
              "[HKEY_CLASSES_ROOT\\B] \t\n\"v\"=\"b\"  \n");
    RegistryFile registry(path);
    ASSERT_TRUE(registry.Load());
    EXPECT_EQ("a", registry.Get("HKEY_CLASSES_ROOT\\A", "v"));
    EXPECT_EQ("b", registry.Get("HKEY_CLASSES_ROOT\\B", "v"));
}

TEST(Registry, MissingFileLoadsEmptyAndUnreadableFileFails) {
    TempDir dir;
    // The folder is missing as well as the file. Load still succeeds, so that a first Save can
    // start from an empty registry.
    RegistryFile missing(dir.File("none/r.reg"));
    EXPECT_TRUE(missing.Load());
    EXPECT_FALSE(missing.HasKey(kQuorlin));
    EXPECT_EQ(std::nullopt, missing.Get(kQuorlin, "QuorlinLogModulePath"));

    RegistryFile folder(dir.path());
    EXPECT_FALSE(folder.Load()) << "a folder in the file's place is not an empty registry";

    // Opening a FIFO for reading normally waits until some process opens it for writing. Nobody
    // does here, so Load has to notice the kind of file or open it without waiting.
    const std::string fifo = dir.File("fifo.reg");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ::alarm(60);  // a blocked read ends the program instead of hanging the run
    RegistryFile pipe(fifo);
    EXPECT_FALSE(pipe.Load()) << "a FIFO without a writer must not block the query";
    EXPECT_EQ(std::nullopt, pipe.Get(kQuorlin, "QuorlinLogModulePath"));
    ::alarm(0);
}

TEST(Registry, LoadReplacesWhatWasHeld) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    WriteText(path, "[HKEY_CLASSES_ROOT\\A]\n\"v\"=\"a\"\n");
    RegistryFile registry(path);
    // Set before Load: the key must be gone afterwards, since Load starts afresh and does not
    // merge the file into what is in memory.
    registry.Set("HKEY_CLASSES_ROOT\\B", "v", "b");
    ASSERT_TRUE(registry.Load());
    EXPECT_FALSE(registry.HasKey("HKEY_CLASSES_ROOT\\B"));
    EXPECT_EQ("a", registry.Get("HKEY_CLASSES_ROOT\\A", "v"));
}

TEST(Registry, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    WriteText(path, "[HKEY_CLASSES_ROOT\\Old]\n\"v\"=\"old\"\n");
    // The inode number tells a renamed new file from one written in place, which would keep its
    // number.
    struct stat before {};
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    RegistryFile registry(path);
    // There is no Load before this, so the object knows nothing of the old key. Save then writes
    // only what the object holds, and the old key disappears with the old file.
    registry.Set("HKEY_CLASSES_ROOT\\New", "v", "new");
    ASSERT_TRUE(registry.Save());
    struct stat after {};
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file is renamed over the old one";
    EXPECT_EQ(std::vector<std::string>{"r.reg"}, FolderEntries(dir.path()));
    RegistryFile loaded(path);
    ASSERT_TRUE(loaded.Load());
    EXPECT_FALSE(loaded.HasKey("HKEY_CLASSES_ROOT\\Old"));
    EXPECT_EQ("new", loaded.Get("HKEY_CLASSES_ROOT\\New", "v"));
}

TEST(Registry, FailedSaveLeavesWhatWasThereAndNoTemporaryFile) {
    TempDir dir;
    // A folder in the file's place: the temporary file is written, the rename over it fails.
    const std::string path = dir.File("r.reg");
    // The folder is given a file inside, so the test can also see that a failed save removes
    // nothing from it.
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    WriteText(path + "/inside", "kept");
    RegistryFile registry(path);
    registry.Set("HKEY_CLASSES_ROOT\\New", "v", "new");
    EXPECT_FALSE(registry.Save());
    EXPECT_NE(0, platform::GetLastError());
    EXPECT_EQ(std::vector<std::string>{"r.reg"}, FolderEntries(dir.path()));
    EXPECT_EQ("kept", Text(path + "/inside"));

    // The parent of this path is a regular file, so here the save fails earlier: the folder can be
    // neither used nor made.
    RegistryFile noFolder(dir.File("file/r.reg"));
    WriteText(dir.File("file"), "a file where a folder should be");
    noFolder.Set("HKEY_CLASSES_ROOT\\New", "v", "new");
    EXPECT_FALSE(noFolder.Save());
    EXPECT_EQ("a file where a folder should be", Text(dir.File("file")));
}

TEST(Registry, SavesFromSeveralThreadsNeverMixOrFail) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own object, so the file and its folder are all that the saves
            // share. Temporary files must therefore not collide between threads of one process.
            RegistryFile registry(path);
            for (int i = 0; i < 50; ++i) {
                registry.Set(kQuorlin, "Writer", std::to_string(t));
                registry.Set(kQuorlin, "Round", std::to_string(i));
                // The threads only count failures. The main thread checks the sum after the joins,
                // when no save can still be running.
                failures += registry.Save() ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
    RegistryFile loaded(path);
    ASSERT_TRUE(loaded.Load());
    // Which thread saves last is open, so only the presence of the value is checked, not which of
    // 0 to 3 it is.
    EXPECT_TRUE(loaded.Get(kQuorlin, "Writer").has_value());
    // Whichever thread renames last, that rename is its own final one, and its final round is 49.
    // A lower number would mean that an older file had replaced a newer one.
    EXPECT_EQ("49", loaded.Get(kQuorlin, "Round"));
    EXPECT_EQ(std::vector<std::string>{"r.reg"}, FolderEntries(dir.path()));
}

// Where the file is found; the variables are restored after each case.
class RegistryPath : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = ::getenv(name);
            // The value is copied at once, because a later setenv may invalidate the pointer from
            // getenv. An unset variable is kept apart from an empty one, so that each can be put
            // back as it was.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Googletest calls this after a failed ASSERT in the test body too, so a failure does not
    // leave changed variables to the next test. The entries of saved_ match kNames by index.
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            Put(kNames[i], saved_[i]);
        }
    }
    // No value removes the variable, while an empty string sets it to empty. The cases below need
    // both states.
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // The order ties each name to its entry in saved_. A test that changes another variable has to
    // add it here to have it restored.
    static constexpr const char* kNames[] = {"CLIPWERK_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(RegistryPath, ExplicitThenXdgThenHome) {
    struct Case {
        std::optional<std::string> explicitPath, xdg, home;
        std::string expected;
    };
    // From first to last: the explicit path wins and is used as it is, then the XDG folder, then
    // .config under the home folder. The rows with an empty string show that it counts as unset:
    // an empty CLIPWERK_REGISTRY gives /cfg/clipwerk/registry.reg and not an empty path.
    const std::vector<Case> cases = {
        {"/x/r.reg", "/cfg", "/home/u", "/x/r.reg"},
        {std::nullopt, "/cfg", "/home/u", "/cfg/clipwerk/registry.reg"},
        {"", "/cfg", "/home/u", "/cfg/clipwerk/registry.reg"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/clipwerk/registry.reg"},
        {std::nullopt, "", "/home/u", "/home/u/.config/clipwerk/registry.reg"},
    };
    // Each row sets or removes all three variables, so nothing from the row before can affect it.
    for (const Case& c : cases) {
        Put("CLIPWERK_REGISTRY", c.explicitPath);
        Put("XDG_CONFIG_HOME", c.xdg);
        Put("HOME", c.home);
        EXPECT_EQ(c.expected, RegistryFile::DefaultPath());
        EXPECT_EQ(c.expected, RegistryFile().path());
    }
}

TEST_F(RegistryPath, ReadRegistryValueReadsTheFileAnewEachTime) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    Put("CLIPWERK_REGISTRY", path);
    // The file does not exist yet, so this also checks that the missing answer is not remembered
    // once the file appears.
    EXPECT_EQ(std::nullopt, platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
    WriteText(path, "[" + kQuorlin + "]\n\"QuorlinLogModulePath\"=\"/a.so\"\n");
    EXPECT_EQ("/a.so", platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
    WriteText(path, "[" + kQuorlin + "]\n\"QuorlinLogModulePath\"=\"/b.so\"\n");
    EXPECT_EQ("/b.so", platform::ReadRegistryValue(kQuorlin, "quorlinlogmodulepath"));
}

}  // namespace
}  // namespace clipwerk::test
