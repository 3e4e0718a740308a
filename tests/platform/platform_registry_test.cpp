// The registry file: its text form, names without regard to case, trees, edits that change only
// their own lines, atomic saves that keep the file's mode and links, files that are never
// rewritten, and where the file is found.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/fs_trace.h"
#include "platform/last_error.h"
#include "platform/posix/registry_file.h"
#include "platform/registry.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using platform::RegistryFile;

// The tests reach this key through several spellings of upper and lower case. Since globals of one
// source file are set up in the order they are written, it must stay above `kHandKept` and
// `kLogLine`, which are built on it or match text that is.
const std::string kQuorlin = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin";

// Returns the file's bytes as they are, without translating line breaks, so a comparison with it
// also catches a CRLF that became a lone line feed.
std::string Text(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

// `readdir` gives names in no fixed order, so callers compare the result with a list of one name
// or look at its size. A folder that cannot be opened gives an empty list, which fails those
// checks instead of passing as a clean folder.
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
    // The first section ends its lines in CRLF and the second in plain line feeds, so one parse
    // has to cope with both.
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
    // In the file the value reads `lib\\quorlin \"log\".so`. Loading turns each `\\` into one
    // backslash and each `\"` into a bare quote.
    EXPECT_EQ("/opt/q/lib\\quorlin \"log\".so", registry.Get(kQuorlin, "QuorlinLogModulePath"));
    // The empty name stands for a key's default value, which the file writes as `@`.
    EXPECT_EQ("the default", registry.Get(kQuorlin, ""));
    EXPECT_EQ(std::nullopt, registry.Get(kQuorlin, "Number")) << "only strings are held";
    EXPECT_EQ("Clipwerk Class", registry.Get("HKEY_CLASSES_ROOT\\Clipwerk.Clipwerk", ""));
    EXPECT_EQ(std::nullopt, registry.Get(kQuorlin, "Missing"));
    EXPECT_EQ(std::nullopt, registry.Get("HKEY_LOCAL_MACHINE\\Missing", ""));
}

TEST(Registry, SaveAndLoadRoundTripEveryCharacter) {
    TempDir dir;
    const std::string path = dir.File("sub/folder/r.reg");
    RegistryFile saved(path);
    // The last character is a backslash. Written without its escape, it would stand before the
    // closing quote as `\"`, and the value would no longer end on its line.
    saved.Set(kQuorlin, "QuorlinLogModulePath", "C:\\Program Files\\\"q\"\\log.dll\\");
    saved.Set(kQuorlin, "", "default \\ value");
    // The file is parsed line by line, so the real line breaks in this value must not reach it as
    // they are. The final `\\n` is a backslash and the letter n, and has to come back as those two
    // characters, not as a line feed.
    saved.Set(kQuorlin, "Lines", "one\ntwo\r\nthree\\n");
    // Quoted text that looks like a key line must not start a new section.
    saved.Set(kQuorlin, "Brackets", "[not a key]");
    saved.Set(kQuorlin, "Empty", "");
    // A key without values has just its bracketed line to show that it exists, so `Save` must
    // write that line even with nothing to put below it.
    saved.CreateKey("HKEY_CLASSES_ROOT\\Empty Key");
    ASSERT_TRUE(saved.Save()) << "the folders are made as needed";

    RegistryFile loaded(path);
    ASSERT_TRUE(loaded.Load());
    for (const char* name : {"QuorlinLogModulePath", "", "Lines", "Brackets", "Empty"}) {
        EXPECT_EQ(saved.Get(kQuorlin, name), loaded.Get(kQuorlin, name)) << name;
    }
    EXPECT_TRUE(loaded.HasKey("HKEY_CLASSES_ROOT\\Empty Key"));
    EXPECT_TRUE(loaded.IsEmpty("HKEY_CLASSES_ROOT\\Empty Key"));
    EXPECT_NE(std::string::npos, Text(path).find("@=\"default \\\\ value\""));
    EXPECT_NE(std::string::npos, Text(path).find("[HKEY_CLASSES_ROOT\\Empty Key]"));
}

TEST(Registry, KeysAndValueNamesIgnoreCase) {
    // Neither `Load` nor `Save` is called here, so the path is not used and the test works purely
    // on what the object holds in memory.
    RegistryFile registry("/nonexistent/r.reg");
    registry.Set(kQuorlin, "QuorlinLogModulePath", "first");
    registry.Set("hkey_local_machine\\software\\BREVANE corporation\\quorlin",
                 "quorlinlogmodulepath", "second");
    EXPECT_EQ("second", registry.Get(kQuorlin, "QUORLINLOGMODULEPATH"));
    // The key was set under two spellings but is listed once, in the spelling that came first. It
    // is listed as a subkey although no value was set on it directly: setting a value in `Quorlin`
    // brings the keys above it into being.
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
    // This path begins with the whole text of `root`. A delete that compared prefixes without
    // asking for a backslash next would take this key too.
    registry.Set(root + "Sibling", "", "kept: a longer name is no subkey");
    registry.Set("HKEY_CLASSES_ROOT\\CLSID", "", "kept: the parent");
    registry.Set("HKEY_CLASSES_ROOT\\Other\\{1234}", "", "kept: same leaf elsewhere");

    // The spelling differs in case from the one the keys were set under, so the match on the tree
    // must ignore case as lookups do.
    registry.DeleteTree("hkey_classes_root\\clsid\\{1234}");
    EXPECT_FALSE(registry.HasKey(root));
    EXPECT_FALSE(registry.HasKey(root + "\\InprocServer32"));
    EXPECT_FALSE(registry.HasKey(root + "\\InprocServer32\\Deeper"));
    EXPECT_TRUE(registry.HasKey(root + "Sibling"));
    EXPECT_TRUE(registry.HasKey("HKEY_CLASSES_ROOT\\CLSID"));
    EXPECT_TRUE(registry.HasKey("HKEY_CLASSES_ROOT\\Other\\{1234}"));
    EXPECT_EQ(std::vector<std::string>{"{1234}Sibling"},
              registry.SubKeys("HKEY_CLASSES_ROOT\\CLSID"));
    // The parent still has its own default value and one subkey, so it must not be taken for an
    // empty key.
    EXPECT_FALSE(registry.IsEmpty("HKEY_CLASSES_ROOT\\CLSID"));
}

TEST(Registry, KeyLineWithTrailingBlanksStillStartsItsKey) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    // If the blanks behind `[HKEY_CLASSES_ROOT\B]` kept it from being read as a key line, its
    // value would land in `A`. There the later `"v"="b"` would win over `"a"`, which is what the
    // first check below would show. Blanks behind a value's closing quote are accepted too.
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
    // Not even the folder exists. That counts as a registry with nothing in it yet, so a first
    // registration can load, set and save without a special case.
    RegistryFile missing(dir.File("none/r.reg"));
    EXPECT_TRUE(missing.Load());
    EXPECT_FALSE(missing.HasKey(kQuorlin));
    EXPECT_EQ(std::nullopt, missing.Get(kQuorlin, "QuorlinLogModulePath"));

    RegistryFile folder(dir.path());
    EXPECT_FALSE(folder.Load()) << "a folder in the file's place is not an empty registry";

    const std::string fifo = dir.File("fifo.reg");
    // Opening a FIFO for reading normally waits until someone opens it for writing, and here
    // nobody does. `Load` therefore has to avoid that wait and report failure.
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
    // This value is set before the load and never saved, so the load drops it. Code that wants to
    // add to an existing file must call `Load` first and `Set` after.
    registry.Set("HKEY_CLASSES_ROOT\\B", "v", "b");
    ASSERT_TRUE(registry.Load());
    EXPECT_FALSE(registry.HasKey("HKEY_CLASSES_ROOT\\B"));
    EXPECT_EQ("a", registry.Get("HKEY_CLASSES_ROOT\\A", "v"));
}

TEST(Registry, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    WriteText(path, "[HKEY_CLASSES_ROOT\\Old]\n\"v\"=\"old\"\n");
    struct stat before {};
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    // There is no `Load` here, so the object knows nothing of the key `Old`. `Save` writes what
    // the object holds and does not merge it with the file, which is why `Old` is gone afterwards.
    RegistryFile registry(path);
    registry.Set("HKEY_CLASSES_ROOT\\New", "v", "new");
    ASSERT_TRUE(registry.Save());
    struct stat after {};
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    // The new file is made while the old one still exists, so the two cannot share an inode
    // number. An equal number would mean that the old file was overwritten in place, where a
    // reader could see it half written.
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
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    WriteText(path + "/inside", "kept");
    RegistryFile registry(path);
    registry.Set("HKEY_CLASSES_ROOT\\New", "v", "new");
    EXPECT_FALSE(registry.Save());
    EXPECT_NE(0, platform::GetLastError());
    EXPECT_EQ(std::vector<std::string>{"r.reg"}, FolderEntries(dir.path()));
    EXPECT_EQ("kept", Text(path + "/inside"));

    // Here the save fails earlier than above: the path needs a folder where a plain file stands,
    // so there is nowhere to put even a temporary file. That plain file must survive the attempt
    // to make folders.
    RegistryFile noFolder(dir.File("file/r.reg"));
    WriteText(dir.File("file"), "a file where a folder should be");
    noFolder.Set("HKEY_CLASSES_ROOT\\New", "v", "new");
    EXPECT_FALSE(noFolder.Save());
    EXPECT_EQ("a file where a folder should be", Text(dir.File("file")));
}

// Each thread has its own `RegistryFile`, so the object itself is not shared, just the path. The 4
// x 50 saves work only if no two of them use the same temporary file at the same time.
TEST(Registry, SavesFromSeveralThreadsNeverMixOrFail) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference, which holds because the threads are joined before those
        // variables go out of scope.
        threads.emplace_back([&, t] {
            RegistryFile registry(path);
            for (int i = 0; i < 50; ++i) {
                registry.Set(kQuorlin, "Writer", std::to_string(t));
                registry.Set(kQuorlin, "Round", std::to_string(i));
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
    EXPECT_TRUE(loaded.Get(kQuorlin, "Writer").has_value());
    // The last rename of all is also the last save of the thread that made it, and each thread
    // ends with `i` = 49. Which thread that was is open, so `Writer` is merely checked for
    // presence.
    EXPECT_EQ("49", loaded.Get(kQuorlin, "Round"));
    EXPECT_EQ(std::vector<std::string>{"r.reg"}, FolderEntries(dir.path()));
}

// A file kept by hand: the editor's header, comments, both kinds of line break, values that are
// not strings, one of them continued over two lines, blanks around '=', and a last line without
// a line break.
const std::string kOther = "HKEY_CURRENT_USER\\Software\\Other";
// The edit cases depend on this exact layout: the `Quorlin` section ends its lines in CRLF, the
// `kOther` sections in line feeds, and the last line has no break. A change here moves the
// expected texts that are cut out of it below.
const std::string kHandKept =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the log module\r\n"
    "[" +
    kQuorlin +
    "]\r\n"
    "\"QuorlinLogModulePath\"=\"/usr/lib/libquorlinlog.so\"\r\n"
    "\"Level\"=dword:00000003\r\n"
    "\"Spaced\" = \"as written\"\r\n"
    "\r\n"
    "; binary settings\n"
    "[" +
    kOther +
    "]\n"
    "\"Blob\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "; between values\n"
    "\"Path\"=hex(2):25,00,50,00,00,00\n"
    "\"Gone\"=-\n"
    "\n"
    "[" +
    kOther +
    "\\Sub]\n"
    "@=\"last line without a break\"";

// `text` with its one occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    // If `from` was not found, `at` is `npos` and `at + 1` wraps round to 0. The search then runs
    // over the whole text and again finds nothing, so just the check above fails.
    EXPECT_EQ(std::string::npos, text.find(from, at + 1)) << from;
    // A missing `from` returns the text unchanged, since `replace` at `npos` would throw.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(Registry, HandKeptFileReadsItsStringsOnly) {
    RegistryFile registry("/nonexistent/r.reg");
    // `LoadText` parses a string in place of the file, so the path given above need not exist.
    ASSERT_TRUE(registry.LoadText(kHandKept));
    EXPECT_EQ("/usr/lib/libquorlinlog.so", registry.Get(kQuorlin, "QuorlinLogModulePath"));
    EXPECT_EQ("as written", registry.Get(kQuorlin, "spaced"));
    EXPECT_EQ("last line without a break", registry.Get(kOther + "\\Sub", ""));
    for (const char* name : {"Level", "Blob", "Path", "Gone"}) {
        EXPECT_EQ(std::nullopt, registry.Get(kOther, name)) << name;
    }
    EXPECT_FALSE(registry.IsEmpty(kOther)) << "values of other types count";
    EXPECT_EQ(std::vector<std::string>{"Sub"}, registry.SubKeys(kOther));
}

// One edit and the whole file expected after it. `edit` runs on a registry that has loaded
// `kHandKept`, and `expected` is compared byte for byte. `name` becomes part of the test's name,
// so it has to be unique and made of letters and digits.
struct EditCase {
    const char* name;
    std::function<void(RegistryFile&)> edit;
    std::string expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// its messages. Without it, it would dump the raw bytes of the struct.
void PrintTo(const EditCase& value, std::ostream* out) { *out << value.name; }

class RegistryEdit : public ::testing::TestWithParam<EditCase> {};

// Every line that an edit does not set or remove is saved byte for byte, in its place.
TEST_P(RegistryEdit, ChangesOnlyTheLinesItOwns) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    WriteText(path, kHandKept);
    RegistryFile registry(path);
    ASSERT_TRUE(registry.Load());
    GetParam().edit(registry);
    ASSERT_TRUE(registry.Save()) << platform::LastRegistryError();
    EXPECT_EQ(GetParam().expected, Text(path));
    // The edited file has to parse again. Had an edit removed just the first line of the continued
    // `Blob` value, the leftover `  04,05` would be a line that cannot be parsed.
    RegistryFile again(path);
    EXPECT_TRUE(again.Load()) << platform::LastRegistryError();
}

// These constants copy lines of `kHandKept` with their line breaks, so that `Replaced` can swap a
// line whole or put a new one directly behind it. They must be changed together with that text.
const std::string kLogLine = "\"QuorlinLogModulePath\"=\"/usr/lib/libquorlinlog.so\"\r\n";
const std::string kSpacedLine = "\"Spaced\" = \"as written\"\r\n";
const std::string kGoneLine = "\"Gone\"=-\n";
const std::string kSubKey = "\n[" + kOther + "\\Sub]\n@=\"last line without a break\"";

// A changed value keeps the name's spelling from the file: setting `quorlinlogmodulepath` still
// writes `QuorlinLogModulePath`. Setting equal text leaves even the blanks round `=` alone. A new
// value goes behind the last value of its section, before the blank line, and takes its
// neighbours' line break. In the two cases that add behind the unbroken last line, the first
// `\r\n` ends that line; a new key gets a second one as a blank line before it. The file still
// ends without a break, as it does when a deleted tree leaves a comment last.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryEdit,
    ::testing::Values(
        EditCase{"NothingSet", [](RegistryFile&) {}, kHandKept},
        EditCase{"SetAString",
                 [](RegistryFile& r) { r.Set(kQuorlin, "quorlinlogmodulepath", "/opt/q.so"); },
                 Replaced(kHandKept, kLogLine, "\"QuorlinLogModulePath\"=\"/opt/q.so\"\r\n")},
        EditCase{"SetTheSameTextKeepsItsSpelling",
                 [](RegistryFile& r) { r.Set(kQuorlin, "SPACED", "as written"); }, kHandKept},
        EditCase{"AddAValue", [](RegistryFile& r) { r.Set(kQuorlin, "New", "n"); },
                 Replaced(kHandKept, kSpacedLine, kSpacedLine + "\"New\"=\"n\"\r\n")},
        EditCase{"AddAValueWhereLinesEndInLineFeeds",
                 [](RegistryFile& r) { r.Set(kOther, "New", "n"); },
                 Replaced(kHandKept, kGoneLine, kGoneLine + "\"New\"=\"n\"\n")},
        EditCase{"ReplaceAContinuedValueOfAnotherType",
                 [](RegistryFile& r) { r.Set(kOther, "blob", "text"); },
                 Replaced(kHandKept, "\"Blob\"=hex:01,02,03,\\\n  04,05\n", "\"Blob\"=\"text\"\n")},
        EditCase{"DeleteAValueOfAnotherType",
                 [](RegistryFile& r) { r.DeleteValue(kOther, "PATH"); },
                 Replaced(kHandKept, "\"Path\"=hex(2):25,00,50,00,00,00\n", "")},
        EditCase{"DeleteATreeKeepsTheCommentsAmongItsLines",
                 [](RegistryFile& r) { r.DeleteTree(kOther); },
                 kHandKept.substr(0, kHandKept.find("[" + kOther)) + "; between values"},
        EditCase{"AddAKeyAtTheEnd",
                 [](RegistryFile& r) { r.Set("HKEY_CLASSES_ROOT\\New", "", "v"); },
                 kHandKept + "\r\n\r\n[HKEY_CLASSES_ROOT\\New]\r\n@=\"v\""},
        EditCase{"AddAValueBelowALastLineWithoutABreak",
                 [](RegistryFile& r) { r.Set(kOther + "\\Sub", "v", "x"); },
                 kHandKept + "\r\n\"v\"=\"x\""}),
    [](const auto& info) { return info.param.name; });

// What registration adds, it can remove again without a trace, the last line's break (or its
// lack of one) included.
TEST(Registry, AddedKeysAndValuesGoAgainWithoutATrace) {
    // The second text is the harder one: adding a key must first end the file's last line, and
    // removing the key must take that added break away again.
    for (const std::string& original : {kHandKept + "\n", kHandKept}) {
        SCOPED_TRACE(original.back() == '\n' ? "ends in a line break" : "ends without one");
        TempDir dir;
        const std::string path = dir.File("r.reg");
        WriteText(path, original);
        RegistryFile added(path);
        ASSERT_TRUE(added.Load());
        added.Set(kQuorlin, "Added", "1");
        added.Set("HKEY_CLASSES_ROOT\\New", "", "v");
        added.Set("HKEY_CLASSES_ROOT\\New\\Deeper", "x", "y");
        added.CreateKey("HKEY_CLASSES_ROOT\\Empty");
        ASSERT_TRUE(added.Save());
        // A second object does the removal, so it knows just what the file tells it. Nothing
        // remembered from the adding can help it to find which breaks and blank lines were added.
        RegistryFile removed(path);
        ASSERT_TRUE(removed.Load());
        EXPECT_EQ("y", removed.Get("hkey_classes_root\\new\\deeper", "X"));
        removed.DeleteValue(kQuorlin, "added");
        // This takes `New\Deeper` along, which has a section of its own in the file, together with
        // the blank lines that were written between the added sections.
        removed.DeleteTree("HKEY_CLASSES_ROOT\\New");
        removed.DeleteTree("HKEY_CLASSES_ROOT\\Empty");
        ASSERT_TRUE(removed.Save());
        EXPECT_EQ(original, Text(path));
    }
}

// Values written twice, in one key or in two sections of it: the later one holds, and setting
// or deleting the value leaves no earlier one behind to come back.
TEST(Registry, AValueWrittenTwiceHoldsTheLaterAndGoesWhole) {
    // The two sections differ in the case of the key and of the value's name, yet they are the
    // same key and value. `"1"` stands in the first section and `"2"` in the second, so `Get`
    // gives `"2"`.
    const std::string text =
        "[HKEY_CLASSES_ROOT\\A]\n\"v\"=\"1\"\n[HKEY_CLASSES_ROOT\\B]\n"
        "[hkey_classes_root\\a]\n\"V\"=\"2\"\n";
    RegistryFile registry("/nonexistent/r.reg");
    ASSERT_TRUE(registry.LoadText(text));
    EXPECT_EQ("2", registry.Get("HKEY_CLASSES_ROOT\\A", "v"));
    registry.Set("HKEY_CLASSES_ROOT\\A", "v", "3");
    EXPECT_EQ("3", registry.Get("HKEY_CLASSES_ROOT\\A", "v"));
    registry.DeleteValue("HKEY_CLASSES_ROOT\\A", "v");
    EXPECT_EQ(std::nullopt, registry.Get("HKEY_CLASSES_ROOT\\A", "v"));
    // `IsEmpty` would count a value still held from the first section, so this also shows that the
    // earlier `"1"` is gone.
    EXPECT_TRUE(registry.IsEmpty("HKEY_CLASSES_ROOT\\A"));
}

struct BrokenCase {
    const char* name;
    std::string text;
    int line;  // the line the error names
};

void PrintTo(const BrokenCase& value, std::ostream* out) { *out << value.name; }

// 1 MiB of random bytes, as a damaged disk or a wrong path may give.
std::string Garbage() {
    // The seed is fixed and the C++ standard defines the output of `mt19937`, so the bytes are the
    // same in each run and the expected line number stays true.
    std::mt19937 random(7);
    std::string text(1 << 20, '\0');
    for (char& c : text) {
        c = static_cast<char>(random());
    }
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n" + text;
}

class RegistryBroken : public ::testing::TestWithParam<BrokenCase> {};

// A file with a line that cannot be parsed is never rewritten: the load fails with the line's
// number, and so does a save of what was loaded.
TEST_P(RegistryBroken, FileIsNeverRewritten) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    WriteText(path, GetParam().text);
    ::chmod(path.c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(0, ::stat(path.c_str(), &before));

    RegistryFile registry(path);
    EXPECT_FALSE(registry.Load());
    EXPECT_EQ(EBADMSG, platform::GetLastError());
    // The text is kept because a later `Save` has to report this same reason, not a new one of its
    // own.
    const std::string words = platform::LastRegistryError();
    EXPECT_NE(std::string::npos,
              words.find(path + ": line " + std::to_string(GetParam().line) + " cannot be parsed"))
        << words;
    // In most cases the line for key `A` is valid and comes before the bad one. It is dropped all
    // the same, so a caller cannot mistake the first part of a damaged file for the whole.
    EXPECT_FALSE(registry.HasKey("HKEY_CLASSES_ROOT\\A")) << "nothing of it is held";
    // Setting a value in memory does not lift the failed load. If it did, the save would replace a
    // file that a person could still repair with one holding just this value.
    registry.Set(kQuorlin, "QuorlinLogModulePath", "/x.so");
    EXPECT_FALSE(registry.Save());
    EXPECT_EQ(words, platform::LastRegistryError());

    struct stat after {};
    ASSERT_EQ(0, ::stat(path.c_str(), &after));
    // The same inode rules out a new file renamed over the old one, and the same text below rules
    // out a rewrite in place.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(GetParam().text, Text(path));
    EXPECT_EQ(std::vector<std::string>{"r.reg"}, FolderEntries(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryBroken,
    ::testing::Values(
        BrokenCase{"ValueBeforeTheFirstKey", "; c\n\"v\"=\"x\"\n[HKEY_CLASSES_ROOT\\A]\n", 2},
        BrokenCase{"UnterminatedText", "[HKEY_CLASSES_ROOT\\A]\n\"v\"=\"open\n\"w\"=\"x\"\n", 2},
        BrokenCase{"UnterminatedName", "[HKEY_CLASSES_ROOT\\A]\n\"v=\"x\n", 2},
        BrokenCase{"TextBehindTheQuote", "[HKEY_CLASSES_ROOT\\A]\r\n\"v\"=\"x\" y\r\n", 2},
        BrokenCase{"NoEqualsSign", "[HKEY_CLASSES_ROOT\\A]\n\n\n\"v\" \"x\"\n", 4},
        BrokenCase{"NoData", "[HKEY_CLASSES_ROOT\\A]\n@=\n", 2},
        BrokenCase{"DataWithoutAType", "[HKEY_CLASSES_ROOT\\A]\n\"v\"=00000001\n", 2},
        BrokenCase{"PlainWords", "[HKEY_CLASSES_ROOT\\A]\nsomething = else\n", 2},
        BrokenCase{"UnclosedKey", "[HKEY_CLASSES_ROOT\\A]\n[HKEY_CLASSES_ROOT\\B\n", 2},
        BrokenCase{"KeyWithoutAName", "[]\n", 1},
        BrokenCase{"KeyRemoval", "[-HKEY_CLASSES_ROOT\\A]\n", 1},
        BrokenCase{"HeaderInsideAKey", "[HKEY_CLASSES_ROOT\\A]\nREGEDIT4\n", 2},
        BrokenCase{"RandomBytes", Garbage(), 4}),
    [](const auto& info) { return info.param.name; });

TEST(Registry, AFolderInTheFilesPlaceIsNamedSo) {
    TempDir dir;
    RegistryFile registry(dir.path());
    EXPECT_FALSE(registry.Load());
    EXPECT_EQ(EISDIR, platform::GetLastError());
    EXPECT_EQ(dir.path() + " is a folder", platform::LastRegistryError());
    // This object has not been loaded, so the error has to come from `Save` itself and not from a
    // load that failed before.
    RegistryFile fresh(dir.path());
    fresh.Set(kQuorlin, "v", "x");
    EXPECT_FALSE(fresh.Save());
    EXPECT_EQ(EISDIR, platform::GetLastError());
    EXPECT_EQ(dir.path() + " is a folder", platform::LastRegistryError());
}

// Saves `registry` after setting one value; the file's text as it should then read.
std::string SaveOneValue(const std::string& path) {
    RegistryFile registry(path);
    EXPECT_TRUE(registry.Load());
    registry.Set(kQuorlin, "QuorlinLogModulePath", "/new.so");
    EXPECT_TRUE(registry.Save()) << platform::LastRegistryError();
    // The expected text is made from `kHandKept` and not read back from the file, so `path` must
    // hold exactly `kHandKept` before the call. The caller does the comparison.
    return Replaced(kHandKept, kLogLine, "\"QuorlinLogModulePath\"=\"/new.so\"\r\n");
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
    // file type. `stat` follows links, so for a link this is the mode of the file it leads to.
    return info.st_mode & 07777;
}

TEST(Registry, SaveKeepsTheModeOfTheFile) {
    // Several of these modes have write bits that a usual umask takes from a newly made file: 0664
    // under umask 022 would come out as 0644. The new file's mode therefore has to be set
    // explicitly. All of them let the owner write, since a save refuses other files.
    for (const mode_t mode : {0600, 0640, 0664, 0606, 0660}) {
        TempDir dir;
        const std::string path = dir.File("r.reg");
        WriteText(path, kHandKept);
        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
        const std::string expected = SaveOneValue(path);
        EXPECT_EQ(expected, Text(path));
        EXPECT_EQ(mode, ModeOf(path)) << std::oct << mode;
    }
}

// A link stays a link; the file it leads to, in another folder, is replaced there, by a
// temporary file of that folder.
TEST(Registry, SaveThroughSymbolicLinksReplacesTheFileTheyLeadTo) {
    TempDir dir;
    ASSERT_EQ(0, ::mkdir(dir.File("links").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(dir.File("real").c_str(), 0700));
    const std::string target = dir.File("real/r.reg");
    WriteText(target, kHandKept);
    ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
    const std::string middle = dir.File("links/middle.reg");
    const std::string link = dir.File("links/r.reg");
    // Relative targets are resolved from the folder of the link, not from the working directory.
    // The chain is `links/r.reg`, then `links/middle.reg`, then `real/r.reg`, so a save has to
    // follow two steps and change folders on the second.
    ASSERT_EQ(0, ::symlink("../real/r.reg", middle.c_str()));
    ASSERT_EQ(0, ::symlink("middle.reg", link.c_str()));

    const std::string expected = SaveOneValue(link);
    char buffer[256] = {};
    // `readlink` returns the length, 10 for `middle.reg`, and adds no terminating zero. The buffer
    // is filled with zeros and one byte is held back, so it can be read as a string.
    ASSERT_EQ(10, ::readlink(link.c_str(), buffer, sizeof buffer - 1));
    EXPECT_EQ("middle.reg", std::string(buffer));
    struct stat info {};
    // `lstat` looks at the link itself, where `stat` would follow it. Renaming the new file onto a
    // link's own name would have left a plain file here.
    ASSERT_EQ(0, ::lstat(middle.c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(expected, Text(target));
    EXPECT_EQ(0640u, ModeOf(target));
    EXPECT_EQ((std::vector<std::string>{"r.reg"}), FolderEntries(dir.File("real")));
    // The count is the two links made so far, so no temporary file stayed behind in this folder.
    // It has to be checked before the third link is added below.
    EXPECT_EQ(2u, FolderEntries(dir.File("links")).size());

    // A link that leads nowhere yet gets its file made where it leads.
    const std::string dangling = dir.File("links/dangling.reg");
    ASSERT_EQ(0, ::symlink("../real/new.reg", dangling.c_str()));
    RegistryFile fresh(dangling);
    // The target does not exist, so this loads as an empty registry, just like a missing file
    // without a link.
    ASSERT_TRUE(fresh.Load());
    fresh.Set(kQuorlin, "v", "x");
    ASSERT_TRUE(fresh.Save());
    ASSERT_EQ(0, ::lstat(dangling.c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ("x", RegistryFile(dir.File("real/new.reg")).Load() ? "x" : "load failed");
}

// A file that grants its user no write permission is left as it is, as an editor would refuse
// it, even where the folder would let a new file be renamed over it.
TEST(Registry, AReadOnlyFileIsNotReplaced) {
    for (const mode_t mode : {0444, 0400, 0000}) {
        TempDir dir;
        const std::string path = dir.File("r.reg");
        WriteText(path, kHandKept);
        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
        struct stat before {};
        ASSERT_EQ(0, ::stat(path.c_str(), &before));
        RegistryFile registry(path);
        // With mode 0000 the file cannot be expected to open for reading, so that case skips the
        // load. `Save` must then refuse on its own, with nothing learned from an earlier `Load`.
        if (mode != 0000) {
            ASSERT_TRUE(registry.Load());
        }
        registry.Set(kQuorlin, "QuorlinLogModulePath", "/new.so");
        EXPECT_FALSE(registry.Save()) << std::oct << mode;
        EXPECT_EQ(EACCES, platform::GetLastError());
        EXPECT_EQ(path + " is read-only: it is left as it is", platform::LastRegistryError());
        // The mode is opened up again so that `Text` can read the file, which the 0000 case would
        // otherwise prevent. This has to come after the save and its error checks. A change of
        // mode does not change the inode number compared below.
        ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
        EXPECT_EQ(kHandKept, Text(path));
        struct stat after {};
        ASSERT_EQ(0, ::stat(path.c_str(), &after));
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(std::vector<std::string>{"r.reg"}, FolderEntries(dir.path()));
    }
}

// A power cut leaves the old file or the new one: the new file's data reaches storage before
// its rename, and the rename reaches it through the folder's flush after.
TEST(Registry, SaveFlushesTheNewFileBeforeItsRenameAndTheFolderAfter) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    WriteText(path, kHandKept);
    std::vector<platform::fs_trace::Event> events;
    // The callback writes to the local `events`, so tracing must be stopped before that vector
    // goes out of scope.
    platform::fs_trace::Start(
        [&](const platform::fs_trace::Event& event) { events.push_back(event); });
    const std::string expected = SaveOneValue(path);
    platform::fs_trace::Stop();

    using Op = platform::fs_trace::Op;
    std::vector<Op> ops;
    for (const auto& event : events) {
        ops.push_back(event.op);
    }
    // The comparison is exact: the load inside `SaveOneValue` leaves no event, and the text goes
    // out in a single write. It is an `ASSERT` because the checks below index `events` from 0 to
    // 4.
    ASSERT_EQ((std::vector<Op>{Op::kCreate, Op::kWrite, Op::kFlush, Op::kRename, Op::kFolderFlush}),
              ops);
    const std::string temporary = events[0].path;
    // A rename replaces a file in one step only within one file system, which a temporary file in
    // the same folder ensures.
    EXPECT_EQ(dir.path(), temporary.substr(0, dir.path().size())) << "in the file's folder";
    EXPECT_EQ(expected, std::string(events[1].bytes.begin(), events[1].bytes.end()));
    EXPECT_EQ(temporary, events[2].path);
    EXPECT_EQ(temporary, events[3].path);
    EXPECT_EQ(path, events[3].target);
    EXPECT_EQ(dir.path(), events[4].path);
}

// Where the file is found; the variables are restored after each case.
class RegistryPath : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = ::getenv(name);
            // The value is copied because a later `setenv` may invalidate the pointer from
            // `getenv`. An unset variable is kept as `nullopt`, apart from one set to an empty
            // string, so that `TearDown` can restore either state.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            // `saved_` is filled in the order of `kNames`, so one index serves both.
            Put(kNames[i], saved_[i]);
        }
    }
    // `nullopt` removes the variable, while an empty string sets it to empty. The path cases below
    // need both.
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    static constexpr const char* kNames[] = {"CLIPWERK_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(RegistryPath, ExplicitThenXdgThenHome) {
    struct Case {
        std::optional<std::string> explicitPath, xdg, home;
        std::string expected;
    };
    // A variable set to an empty string counts as unset: `""` for the explicit path falls through
    // to `/cfg/clipwerk/registry.reg`. The explicit path is taken whole, `XDG_CONFIG_HOME` gets
    // `clipwerk/registry.reg` added, and `HOME` gets `.config` before that.
    const std::vector<Case> cases = {
        {"/x/r.reg", "/cfg", "/home/u", "/x/r.reg"},
        {std::nullopt, "/cfg", "/home/u", "/cfg/clipwerk/registry.reg"},
        {"", "/cfg", "/home/u", "/cfg/clipwerk/registry.reg"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/clipwerk/registry.reg"},
        {std::nullopt, "", "/home/u", "/home/u/.config/clipwerk/registry.reg"},
    };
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
    // The file has not been written yet, and a missing file gives no value. That answer must not
    // stick once the file appears.
    EXPECT_EQ(std::nullopt, platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
    WriteText(path, "[" + kQuorlin + "]\n\"QuorlinLogModulePath\"=\"/a.so\"\n");
    EXPECT_EQ("/a.so", platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
    WriteText(path, "[" + kQuorlin + "]\n\"QuorlinLogModulePath\"=\"/b.so\"\n");
    EXPECT_EQ("/b.so", platform::ReadRegistryValue(kQuorlin, "quorlinlogmodulepath"));
}

// A rewrite that keeps the file's size and sets its modification time back is still seen.
TEST_F(RegistryPath, ReadRegistryValueSeesAChangeThatKeepsSizeAndTime) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    Put("CLIPWERK_REGISTRY", path);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // The three module names have equal length, so each text has the same size, and the times are
    // set to the same second. The second read in each round has no change before it and must
    // repeat the answer.
    for (const char* module : {"/a.so", "/b.so", "/c.so"}) {
        WriteText(path, "[" + kQuorlin + "]\n\"QuorlinLogModulePath\"=\"" + module + "\"\n");
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), old, 0));
        EXPECT_EQ(module, platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
        EXPECT_EQ(module, platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
    }
    WriteText(path, "[" + kQuorlin + "]\n\"QuorlinLogModulePath\"=\"unterminated\n");
    // A file that no longer parses gives no value. The `/c.so` read before must not be handed out
    // in its place, and the same holds after the file is removed.
    EXPECT_EQ(std::nullopt, platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
    ASSERT_EQ(0, ::unlink(path.c_str()));
    EXPECT_EQ(std::nullopt, platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
}

// The log relay may ask from two threads at once while the file is being replaced: each answer
// is one of the values the file held.
TEST_F(RegistryPath, ReadRegistryValueFromSeveralThreadsWhileTheFileChanges) {
    TempDir dir;
    const std::string path = dir.File("r.reg");
    // The variable is set before the readers start and restored after they are joined, because
    // changing the environment while other threads read it is not safe.
    Put("CLIPWERK_REGISTRY", path);
    RegistryFile first(path);
    first.Set(kQuorlin, "QuorlinLogModulePath", "/0.so");
    // The file has to hold a value before the first reader starts, because a reader counts a
    // missing value as wrong.
    ASSERT_TRUE(first.Save());
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done) {
                const auto value = platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath");
                // The whole chain of `&&` is the condition of `?:`. Each value written is five
                // characters, such as `/0.so`, so an empty answer or one of another length or
                // beginning is counted. The count is kept in an atomic and checked once by the
                // main thread.
                wrong += value && value->size() == 5 && (*value)[0] == '/' ? 0 : 1;
            }
        });
    }
    for (int i = 1; i <= 100; ++i) {
        RegistryFile registry(path);
        ASSERT_TRUE(registry.Load());
        // `i % 10` keeps the number to one digit, so the length the readers check stays at five
        // even for `i` = 100.
        registry.Set(kQuorlin, "QuorlinLogModulePath", "/" + std::to_string(i % 10) + ".so");
        ASSERT_TRUE(registry.Save());
    }
    // The readers loop until this is set, so it has to come before the joins.
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(0, wrong.load());
    // The last round has `i` = 100, and 100 % 10 is 0, so the file ends with `/0.so`.
    EXPECT_EQ("/0.so", platform::ReadRegistryValue(kQuorlin, "QuorlinLogModulePath"));
}

}  // namespace
}  // namespace clipwerk::test
