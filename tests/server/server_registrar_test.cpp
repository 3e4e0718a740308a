// Registration writes the class, program identifier and type library keys into the registry
// file with the library's own path, and unregistration leaves the file as it was, byte for
// byte; a file that cannot be parsed or written is left alone and named in the error.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/module.h"
#include "platform/posix/registry_file.h"
#include "server/guid_text.h"
#include "server/registrar.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

using platform::RegistryFile;
using server::GuidToString;

// The constants below are built from this one at start-up. Within one source file such objects are
// initialised in the order they are written, so it has to stay first.
const std::string kRoot = "HKEY_CLASSES_ROOT\\";
const std::string kClass = kRoot + "CLSID\\" + GuidToString(CLSID_Clipwerk);
const std::string kLibrary = kRoot + "TypeLib\\" + GuidToString(LIBID_CLIPWERKLIBLib);
const std::string kInterface = kRoot + "Interface\\" + GuidToString(IID_IClipwerk);
const std::string kFramesInterface = kRoot + "Interface\\" + GuidToString(IID_IClipwerkFrames);
// A neighbour of the class key under the same CLSID parent. SetUp seeds it so that the tests can
// see whether removal reaches too far.
const std::string kOtherClass = kRoot + "CLSID\\{00000000-1111-2222-3333-444444444444}";

// Calls one of the library's registration exports, the library loaded from `path`.
HRESULT CallExport(const std::string& path, const char* name) {
    platform::Module library;
    // A library that does not load and an export that is not found give different codes, so a
    // failed expectation shows which of the two happened.
    if (!library.Load(path)) {
        return CO_E_DLLNOTFOUND;
    }
    auto function = reinterpret_cast<HRESULT (*)()>(library.Find(name));
    return function != nullptr ? function() : CO_E_ERRORINDLL;
}

// The words of the library's own ClipwerkRegistryError for the calling thread.
std::string RegistryErrorWords() {
    // The path is fixed, whatever library the failing call came from, so the words are asked for
    // only after calls that used the default library.
    platform::Module library;
    if (!library.Load(CLIPWERK_SERVER_LIBRARY)) {
        return "library not loaded";
    }
    auto words = reinterpret_cast<const char* (*)()>(library.Find("ClipwerkRegistryError"));
    // The result is copied into a string before `library` goes out of scope, so no pointer into
    // the module outlives it.
    return words != nullptr ? words() : "no ClipwerkRegistryError";
}

std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Lines are split at the line feed alone, so a line that ended in a carriage return and a line
// feed keeps the former. Comparing lines thus also notices a changed kind of line break.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives each test a registry file of its own in a temporary folder and points the library at it
// through CLIPWERK_REGISTRY. The seeded entries belong to others; `before_` holds the file's bytes
// at that moment, the state that unregistration has to bring back.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CLIPWERK_REGISTRY", registry_.c_str(), 1);
        RegistryFile file(registry_);
        file.Set("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin",
                 "QuorlinLogModulePath", "/usr/lib/libquorlinlog.so");
        file.Set(kOtherClass, "", "Other Class");
        file.Set(kOtherClass + "\\InprocServer32", "", "/usr/lib/other.so");
        file.Set(kRoot + ".wav", "", "soundrec");
        // A fatal failure in SetUp makes the framework skip the test's body, so no test runs
        // against a registry that was not seeded.
        ASSERT_TRUE(file.Save());
        before_ = ReadFile(registry_);
    }
    // The variable belongs to the process, so left set it would point later tests at a folder that
    // goes away with this fixture.
    void TearDown() override { ::unsetenv("CLIPWERK_REGISTRY"); }

    HRESULT Register(const std::string& library = CLIPWERK_SERVER_LIBRARY) {
        return CallExport(library, "DllRegisterServer");
    }
    HRESULT Unregister(const std::string& library = CLIPWERK_SERVER_LIBRARY) {
        return CallExport(library, "DllUnregisterServer");
    }
    // Parses the file afresh at each call. The object returned does not follow later changes on
    // disk, so a test has to load again after each registration or removal it wants to see.
    RegistryFile Load() const {
        RegistryFile file(registry_);
        EXPECT_TRUE(file.Load());
        return file;
    }

    // Has to be declared before `registry_`, whose initialiser asks it for the path: members are
    // initialised in the order of their declaration.
    TempDir dir_;
    std::string registry_ = dir_.File("registry.reg");
    Bytes before_;
};

// One value expected in the registry; an empty `name` stands for the key's default value.
struct Entry {
    std::string key;
    std::string name;
    std::string value;
};

TEST_F(Registration, WritesTheKeysAndValuesOfTheScriptAndTheTypeLibrary) {
    ASSERT_EQ(S_OK, Register());
    const std::string module = CLIPWERK_SERVER_LIBRARY;
    const std::string clsid = GuidToString(CLSID_Clipwerk);
    const std::string libid = GuidToString(LIBID_CLIPWERKLIBLib);
    // The last two entries are not written by registration: they are seeded by SetUp and show that
    // it leaves its neighbours alone.
    const std::vector<Entry> expected = {
        {kRoot + "ClipwerkLib.Clipwerk.1", "", "Clipwerk Class"},
        {kRoot + "ClipwerkLib.Clipwerk.1\\CLSID", "", clsid},
        {kRoot + "ClipwerkLib.Clipwerk", "", "Clipwerk Class"},
        {kRoot + "ClipwerkLib.Clipwerk\\CLSID", "", clsid},
        {kRoot + "ClipwerkLib.Clipwerk\\CurVer", "", "ClipwerkLib.Clipwerk.1"},
        {kClass, "", "Clipwerk Class"},
        {kClass + "\\ProgID", "", "ClipwerkLib.Clipwerk.1"},
        {kClass + "\\VersionIndependentProgID", "", "ClipwerkLib.Clipwerk"},
        {kClass + "\\InprocServer32", "", module},
        {kClass + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kClass + "\\TypeLib", "", libid},
        {kLibrary + "\\1.0", "", "ClipwerkLib 1.0 ﾀｲﾌﾟ ﾗｲﾌﾞﾗﾘ"},
        {kLibrary + "\\1.0\\FLAGS", "", "0"},
        {kLibrary + "\\1.0\\0\\linux", "", module},
        {kInterface, "", "IClipwerk"},
        {kInterface + "\\ProxyStubClsid32", "", "{00020424-0000-0000-C000-000000000046}"},
        {kInterface + "\\TypeLib", "", libid},
        {kInterface + "\\TypeLib", "Version", "1.0"},
        {kFramesInterface, "", "IClipwerkFrames"},
        {kFramesInterface + "\\ProxyStubClsid32", "", "{00020424-0000-0000-C000-000000000046}"},
        {kFramesInterface + "\\TypeLib", "", libid},
        {kFramesInterface + "\\TypeLib", "Version", "1.0"},
        {kOtherClass + "\\InprocServer32", "", "/usr/lib/other.so"},
        {kRoot + ".wav", "", "soundrec"},
    };
    const RegistryFile file = Load();
    for (const Entry& entry : expected) {
        // Comparing optionals keeps a missing value apart from one that is present but empty.
        EXPECT_EQ(std::optional<std::string>(entry.value), file.Get(entry.key, entry.name))
            << entry.key << " " << entry.name;
    }
    // Programmable has no value that the table could list, so its presence and its emptiness are
    // checked separately.
    EXPECT_TRUE(file.HasKey(kClass + "\\Programmable"));
    EXPECT_TRUE(file.IsEmpty(kClass + "\\Programmable"));
}

TEST_F(Registration, UnregisterLeavesTheFileAsItWasBefore) {
    ASSERT_EQ(S_OK, Register());
    // The second registration has to leave nothing extra behind, or the comparison of bytes after
    // unregistering would fail.
    ASSERT_EQ(S_OK, Register()) << "registering again replaces the keys";
    ASSERT_EQ(S_OK, Unregister());
    EXPECT_EQ(before_, ReadFile(registry_));
    ASSERT_EQ(S_OK, Unregister()) << "nothing left to remove";
    EXPECT_EQ(before_, ReadFile(registry_));
}

TEST_F(Registration, ForceRemoveReplacesAStaleClassKeyAndNoRemoveKeepsTheOtherClasses) {
    // The leftovers are planted before registering, one directly below the class key and one
    // deeper under a key that registration writes itself. Both have to go, so merely writing over
    // the existing keys would not be enough.
    RegistryFile stale = Load();
    stale.Set(kClass + "\\Stale", "", "left by an old version");
    stale.Set(kClass + "\\Programmable\\Junk", "", "x");
    ASSERT_TRUE(stale.Save());
    ASSERT_EQ(S_OK, Register());
    RegistryFile file = Load();
    EXPECT_FALSE(file.HasKey(kClass + "\\Stale"));
    EXPECT_TRUE(file.IsEmpty(kClass + "\\Programmable"));
    ASSERT_EQ(S_OK, Unregister());
    file = Load();
    EXPECT_TRUE(file.SubKeys(kClass).empty());
    EXPECT_FALSE(file.HasKey(kClass));
    EXPECT_EQ("Other Class", file.Get(kOtherClass, "").value_or(""));
}

TEST_F(Registration, UnregisterKeepsAKeyThatHoldsSubkeysOfOthers) {
    ASSERT_EQ(S_OK, Register());
    RegistryFile added = Load();
    // The foreign key sits below one of the library's own keys, so that parent has to survive
    // unregistration while its sibling subkey CLSID and the library's other keys are removed.
    added.Set(kRoot + "ClipwerkLib.Clipwerk\\Foreign", "", "someone else's");
    ASSERT_TRUE(added.Save());
    ASSERT_EQ(S_OK, Unregister());
    const RegistryFile file = Load();
    EXPECT_EQ("someone else's", file.Get(kRoot + "ClipwerkLib.Clipwerk\\Foreign", "").value_or(""));
    EXPECT_FALSE(file.HasKey(kRoot + "ClipwerkLib.Clipwerk\\CLSID"));
    EXPECT_FALSE(file.HasKey(kRoot + "ClipwerkLib.Clipwerk.1"));
    EXPECT_FALSE(file.HasKey(kLibrary + "\\1.0"));
}

// A copy of the library at a path of exactly `length` characters.
std::string LibraryAtPathOfLength(const TempDir& dir, size_t length) {
    std::string path = dir.path();
    const std::string leaf = "/libclipwerk.so";
    // Pads the path with folders of at most 100 characters. With a length of 259, a leaf of 15 and
    // a base of 30, `room` is 213, then 112, then 11, so the path grows to 131, 232 and 244, and
    // the leaf makes 259. If one character is left, `room` is 0 and a bare slash is added, which
    // names the same folder. A base already too long skips the loop, so the caller checks the
    // resulting length.
    while (path.size() + leaf.size() < length) {
        const size_t room = length - leaf.size() - path.size() - 1;
        path += "/" + std::string(std::min<size_t>(room, 100), 'd');
        std::filesystem::create_directories(path);
    }
    path += leaf;
    std::filesystem::copy_file(CLIPWERK_SERVER_LIBRARY, path);
    return path;
}

TEST_F(Registration, AModulePathThatFillsTheWholeBufferFails) {
    struct Case {
        size_t length;
        HRESULT expected;
    };
    // The two lengths lie on either side of the limit: 259 characters still register, 260 are
    // refused.
    for (const Case c : {Case{259, S_OK}, Case{260, CLIPWERK_E_INSUFFICIENT_BUFFER}}) {
        TempDir where;
        const std::string library = LibraryAtPathOfLength(where, c.length);
        ASSERT_EQ(c.length, library.size());
        EXPECT_EQ(c.expected, Register(library)) << c.length;
        // Only the accepted case has anything to undo. Once it is unregistered, the same
        // comparison of bytes serves both cases.
        if (c.expected == S_OK) {
            EXPECT_EQ(library, Load().Get(kClass + "\\InprocServer32", "").value_or(""));
            EXPECT_EQ(S_OK, Unregister(library));
        }
        EXPECT_EQ(before_, ReadFile(registry_)) << c.length;
    }
}

// A file kept by hand: comments, values of other types, a value continued over two lines and
// line breaks of both kinds go through registering and unregistering untouched.
TEST_F(Registration, AHandKeptFileKeepsEveryLineThroughRegisterAndUnregister) {
    // The text starts with the seeded entries, so the expected end state is this whole string and
    // not `before_`. It holds a section for CLSID itself, the parent of the class key that
    // registration adds.
    const std::string handKept = TextOf(before_) +
                                 "\r\n; kept by hand\r\n"
                                 "[HKEY_CLASSES_ROOT\\CLSID]\r\n"
                                 "\"Count\"=dword:00000002\r\n"
                                 "\n[HKEY_CURRENT_USER\\Software\\Other]\n"
                                 "\"Blob\"=hex:01,02,\\\n  03,04\n"
                                 "; between values\n"
                                 "\"Path\"=hex(2):25,00,00,00\n";
    WriteFile(registry_, Bytes(handKept.begin(), handKept.end()));
    ASSERT_EQ(S_OK, Register()) << RegistryErrorWords();
    const std::string registered = TextOf(ReadFile(registry_));
    EXPECT_EQ(CLIPWERK_SERVER_LIBRARY, Load().Get(kClass + "\\InprocServer32", "").value_or(""));
    // Every line of the file is still there, in its order, with what registration added.
    const std::vector<std::string> lines = LinesOf(registered);
    // Looks for the old lines as a subsequence of the new ones: with A, B before and A, X, B
    // after, A matches at 0, X is passed over and B matches at 2. Since `next` moves beyond each
    // match, repeated lines, such as blank ones, each need a counterpart of their own.
    size_t next = 0;
    for (const std::string& line : LinesOf(handKept)) {
        while (next < lines.size() && lines[next] != line) {
            ++next;
        }
        ASSERT_LT(next, lines.size()) << "lost: " << line << "\n" << registered;
        ++next;
    }
    ASSERT_EQ(S_OK, Register());
    ASSERT_EQ(S_OK, Unregister()) << RegistryErrorWords();
    EXPECT_EQ(handKept, TextOf(ReadFile(registry_)));
}

struct UnusableCase {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // makes the registry, returns its path
    HRESULT expected;
    std::string words;  // what the error says after the path
};

// The framework finds this by its name and uses it to print the parameter; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const UnusableCase& value, std::ostream* out) { *out << value.name; }

class RegistrationUnusable : public Registration,
                             public ::testing::WithParamInterface<UnusableCase> {};

// Registration and unregistration fail with the reason in the error's words, and the file is
// left as it was.
TEST_P(RegistrationUnusable, FailsAndLeavesTheFile) {
    // The fixture has already seeded a usable registry; from here on the library is pointed at the
    // unusable path instead.
    const std::string path = GetParam().make(dir_);
    ::setenv("CLIPWERK_REGISTRY", path.c_str(), 1);
    // The folder case and the case with a file in the folder's place have no file at this path, so
    // there are no bytes to compare.
    const bool file = std::filesystem::is_regular_file(path);
    const Bytes before = file ? ReadFile(path) : Bytes{};
    EXPECT_EQ(GetParam().expected, Register());
    // The words are read straight after each call, so that both registration and unregistration
    // are shown to report the reason.
    EXPECT_EQ(path + GetParam().words, RegistryErrorWords());
    EXPECT_EQ(GetParam().expected, Unregister());
    EXPECT_EQ(path + GetParam().words, RegistryErrorWords());
    if (file) {
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(before, ReadFile(path));
    }
}

std::string WithText(const TempDir& dir, const std::string& text, mode_t mode) {
    const std::string path = dir.File("unusable.reg");
    // Written before the mode is set, because a mode of 0444 would hinder the writing.
    WriteFile(path, Bytes(text.begin(), text.end()));
    ::chmod(path.c_str(), mode);
    return path;
}

// Each case has one obstacle. The `name` becomes part of the test's name, so it has to be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrationUnusable,
    ::testing::Values(
        UnusableCase{"LineThatCannotBeParsed",
                     [](const TempDir& dir) {
                         return WithText(dir, "[HKEY_CLASSES_ROOT\\A]\n\"v\"=\"x\"\nnot a line\n",
                                         0644);
                     },
                     CW_WIN32_ERROR(EBADMSG),
                     ": line 3 cannot be parsed: it is neither a key, a value, a comment nor "
                     "blank"},
        UnusableCase{"ReadOnly",
                     [](const TempDir& dir) {
                         // The text itself parses, so the mode is the only thing in the way.
                         return WithText(dir, "[HKEY_CLASSES_ROOT\\A]\n\"v\"=\"x\"\n", 0444);
                     },
                     CW_WIN32_ERROR(EACCES), " is read-only: it is left as it is"},
        UnusableCase{"Folder",
                     [](const TempDir& dir) {
                         std::filesystem::create_directory(dir.File("folder"));
                         return dir.File("folder");
                     },
                     CW_WIN32_ERROR(EISDIR), " is a folder"},
        UnusableCase{"FileInTheFoldersPlace",
                     [](const TempDir& dir) {
                         // `plain` is a file, so a path that treats it as a folder cannot be
                         // created.
                         WriteFile(dir.File("plain"), {});
                         return dir.File("plain") + "/registry.reg";
                     },
                     CW_WIN32_ERROR(ENOTDIR), " cannot be written: Not a directory"}),
    [](const auto& info) { return info.param.name; });

// Through a symbolic link the link stays, and the file it leads to keeps its mode.
TEST_F(Registration, ThroughASymbolicLinkTheLinkStaysAndTheFileKeepsItsMode) {
    const std::string target = dir_.File("elsewhere/registry.reg");
    std::filesystem::create_directory(dir_.File("elsewhere"));
    // The seeded file is moved first, which frees its old path for the link. The link's target is
    // relative and is resolved from the folder that holds the link, not from the working
    // directory.
    std::filesystem::rename(registry_, target);
    ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
    ASSERT_EQ(0, ::symlink("elsewhere/registry.reg", registry_.c_str()));
    ASSERT_EQ(S_OK, Register()) << RegistryErrorWords();
    // Fails if saving put a new file in place of the link instead of writing through to its
    // target.
    EXPECT_TRUE(std::filesystem::is_symlink(registry_));
    EXPECT_EQ(CLIPWERK_SERVER_LIBRARY, Load().Get(kClass + "\\InprocServer32", "").value_or(""));
    struct stat info {};
    ASSERT_EQ(0, ::stat(target.c_str(), &info));
    // The mask drops the bits for the file's type and keeps the permission bits.
    EXPECT_EQ(0600u, info.st_mode & 07777);
    ASSERT_EQ(S_OK, Unregister());
    EXPECT_TRUE(std::filesystem::is_symlink(registry_));
    EXPECT_EQ(before_, ReadFile(target));
}

// The registrar itself, on scripts of the tests' own.
class Registrar : public Registration {};

TEST_F(Registrar, MalformedScriptsAndUnknownReplacementsChangeNothing) {
    // In order: a quote left open, the type `d`, a missing last brace, an unknown root, a
    // replacement without an entry in the map, a single percent sign, NoRemove without a key, and
    // `val` without a name. The third has a complete key before the mistake, so nothing may reach
    // the file before the whole script has been accepted.
    const std::vector<std::string> scripts = {
        "HKCR { Key = s 'unterminated }",
        "HKCR { Key = d '1' }",
        "HKCR { Key = s 'x' ",
        "Nowhere { Key = s 'x' }",
        "HKCR { Key = s '%NOSUCH%' }",
        "HKCR { Key = s '100%' }",
        "HKCR { NoRemove }",
        "HKCR { Key { val = s 'x' } }",
    };
    for (const std::string& script : scripts) {
        EXPECT_EQ(DISP_E_EXCEPTION, server::RunRegistrarScript(script, {{"MODULE", "/m"}}, true))
            << script;
        EXPECT_EQ(before_, ReadFile(registry_)) << script;
    }
}

TEST_F(Registrar, ReplacementsQuotesValuesAndDeleteWorkAsWritten) {
    // Written with the rules to be tested: `%module%` finds MODULE whatever its case, `%%` gives
    // one percent sign, and a doubled quote inside a quoted text gives one quote.
    const std::string script =
        "HKLM { NoRemove SOFTWARE { Test = s '%module% at 100%%' { val 'Named Value' = s "
        "'it''s' } } Delete Gone }";
    RegistryFile gone = Load();
    // Delete needs something to remove, and the subkey shows that the whole branch goes.
    gone.Set("HKEY_LOCAL_MACHINE\\Gone\\Deep", "", "x");
    ASSERT_TRUE(gone.Save());
    // A quote in a replacement has to be doubled by the caller, since the inserted text is read
    // under the script's quoting rules: `o''clock` arrives as `o'clock`.
    ASSERT_EQ(S_OK, server::RunRegistrarScript(script, {{"MODULE", "/lib/o''clock.so"}}, true));
    RegistryFile file = Load();
    EXPECT_EQ("/lib/o'clock.so at 100%",
              file.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", "").value_or(""));
    // The value was written as `Named Value`, so this also shows that names are looked up without
    // regard to case.
    EXPECT_EQ("it's", file.Get("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test", "named value").value_or(""));
    EXPECT_FALSE(file.HasKey("HKEY_LOCAL_MACHINE\\Gone\\Deep"));
    // With `false` the same script runs as a removal. The module may differ from the one
    // registered, as keys are removed by their names.
    ASSERT_EQ(S_OK, server::RunRegistrarScript(script, {{"MODULE", "/m"}}, false));
    EXPECT_FALSE(Load().HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Test"));
    // NoRemove keeps SOFTWARE itself, and with it the seeded key below, although Test is gone.
    EXPECT_TRUE(Load().HasKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevane Corporation\\Quorlin"));
}

}  // namespace
}  // namespace clipwerk::test
