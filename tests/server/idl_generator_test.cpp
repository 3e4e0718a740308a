// The IDL is the one source of the interface: the generator run on a changed copy of
// ClipwerkLib.idl gives a type table, built into a small program here, that follows the change,
// and an IDL it cannot read stops it with the line at fault and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_output.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The tree's root: the folder above this file that holds the generator.
std::string SourceRoot() {
    std::string folder = __FILE__;
    while (!folder.empty()) {
        folder = folder.substr(0, folder.find_last_of('/'));
        if (Exists(folder + "/scripts/idl/generate.py")) {
            return folder;
        }
    }
    ADD_FAILURE() << "no scripts/idl/generate.py above " << __FILE__;
    return ".";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The line (from 1) on which `needle` starts in `text`; for an empty one, the line after the end.
int LineOf(const std::string& text, const std::string& needle) {
    const size_t at = needle.empty() ? text.size() : text.find(needle);
    EXPECT_NE(std::string::npos, at) << needle;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// "ﾒｿｯﾄﾞ" as the dump program prints it: the half-width katakana kept.
#define METHOD_WORD "\\uFF92\\uFF7F\\uFF6F\\uFF84\\uFF9E"

struct Edit {
    std::string find;
    std::string replace;
};

class IdlGenerator : public ::testing::Test {
protected:
    const std::string root_ = SourceRoot();
    const std::string idl_ = ReadText(root_ + "/server/ClipwerkLib.idl");
    TempDir dir_;

    // The IDL with each edit made once; a find that is not there fails the test.
    std::string Edited(const std::vector<Edit>& edits) const {
        std::string text = idl_;
        for (const Edit& edit : edits) {
            const size_t at = text.find(edit.find);
            EXPECT_NE(std::string::npos, at) << edit.find;
            if (at != std::string::npos) {
                text.replace(at, edit.find.size(), edit.replace);
            }
        }
        return text;
    }

    ChildRun Generate(const std::string& text, const std::string& out) const {
        const std::string path = dir_.File("ClipwerkLib.idl");
        WriteText(path, text);
        return RunChild({"python3", root_ + "/scripts/idl/generate.py", path,
                         root_ + "/server/ClipwerkLib.rgs.in", out},
                        true);
    }

    // The generated files of `text`, built with the tree's type table into the dump program,
    // and what that program prints.
    std::string TableOf(const std::string& text) const {
        const std::string out = dir_.File("generated");
        const ChildRun made = Generate(text, out);
        EXPECT_EQ(0, made.status) << made.output;
        const std::string program = dir_.File("dump");
        const ChildRun built =
            RunChild({"c++", "-std=c++20", "-I" + out + "/include", "-I" + out, "-I" + root_,
                      "-I" + root_ + "/include", root_ + "/tests/tools/type_table_dump.cpp",
                      root_ + "/server/type_table.cpp", root_ + "/server/guids.cpp", "-o", program},
                     true);
        EXPECT_EQ(0, built.status) << built.output;
        const ChildRun run = RunChild({program}, true);
        EXPECT_EQ(0, run.status) << run.output;
        return run.output;
    }
};

// The table as the tree's IDL has it: names, DISPIDs, slots, parameters, and each thunk calling
// the method of its own name.
TEST_F(IdlGenerator, BuildsTheTypeTableOfTheIdl) {
    const std::string table = TableOf(idl_);
    EXPECT_NE(std::string::npos, table.find("library CLIPWERKLIBLib 1.0 IClipwerk\n")) << table;
    EXPECT_NE(std::string::npos,
              table.find("3 7 StopProcess \"" METHOD_WORD " StopProcess\" -> StopProcess\n"))
        << table;
    EXPECT_NE(std::string::npos,
              table.find("4 8 InitMultiDivideWave \"" METHOD_WORD " InitMultiDivideWave\" "
                         "bstrInFileName:BSTR:8 lSize:long:3 pbstrFileNames:BSTR*:16392 "
                         "pDivideInfo:unsigned long*:16403 -> InitMultiDivideWave\n"))
        << table;
    EXPECT_NE(std::string::npos,
              table.find("9 13 DoMultiDivide \"" METHOD_WORD " DoMultiDivide\" -> "
                         "DoMultiDivide\n"))
        << table;
    EXPECT_EQ(12, std::count(table.begin(), table.end(), '\n')) << table;
}

// A renamed method with a new DISPID, and a method added at the end: the table, the interface's
// declaration and the thunks all follow the IDL, with no other file changed.
TEST_F(IdlGenerator, TypeTableFollowsAChangedIdl) {
    const std::string table = TableOf(Edited({
        {"[id(9), helpstring(\"ﾒｿｯﾄﾞ DoMultiDivide\")]\n    HRESULT DoMultiDivide();",
         "[id(20), helpstring(\"Split\")]\n    HRESULT DoMultiSplit();"},
        {"HRESULT GetAutoStopRemainSize([out] unsigned long* dwStopRemainSize);",
         "HRESULT GetAutoStopRemainSize([out] unsigned long* dwStopRemainSize);\n"
         "    [id(14), helpstring(\"Rewind\")]\n    HRESULT Rewind(long lPosition);"},
    }));
    EXPECT_EQ(std::string::npos, table.find("DoMultiDivide")) << table;
    EXPECT_NE(std::string::npos, table.find("20 13 DoMultiSplit \"Split\" -> DoMultiSplit\n"))
        << table;
    EXPECT_NE(std::string::npos, table.find("14 18 Rewind \"Rewind\" lPosition:long:3 -> Rewind\n"))
        << table;
    EXPECT_EQ(13, std::count(table.begin(), table.end(), '\n')) << table;
}

// What the interfaces to come declare is read: directions, size_is, a second dual interface
// with properties, and a dispinterface of events that the class sources. The type table stays
// that of the default interface; the public header declares the second one.
TEST_F(IdlGenerator, ReadsDirectionsPropertiesAndMoreInterfaces) {
    const std::string second =
        "[object, uuid(6B1E2F40-8C4D-4E5F-9A7B-1C2D3E4F5A61), dual, oleautomation]\n"
        "interface IClipwerkMore : IDispatch\n{\n"
        "    [id(1)] HRESULT Names([in] long lCount, [in, size_is(lCount)] BSTR* pNames,\n"
        "                          [in, out] unsigned long* pLengths);\n"
        "    [propget, id(2)] HRESULT Count([out, retval] unsigned long* pCount);\n"
        "    [propput, id(2)] HRESULT Count([in] unsigned long lCount);\n"
        "};\n\n";
    const std::string events =
        "    [uuid(6B1E2F41-8C4D-4E5F-9A7B-1C2D3E4F5A61)]\n"
        "    dispinterface DClipwerkEvents\n    {\n    properties:\n"
        "        [id(1)] long Turn;\n    methods:\n"
        "        [id(2)] void FileDone([in] long lTurn);\n    };\n\n";
    const std::string text = Edited({
        {"[\n    uuid(6B1E2F39", second + "[\n    uuid(6B1E2F39"},
        {"    importlib(\"stdole2.tlb\");\n", "    importlib(\"stdole2.tlb\");\n\n" + events},
        {"[default] interface IClipwerk;",
         "[default] interface IClipwerk;\n        interface IClipwerkMore;\n"
         "        [default, source] dispinterface DClipwerkEvents;"},
    });
    const std::string out = dir_.File("generated");
    const ChildRun made = Generate(text, out);
    ASSERT_EQ(0, made.status) << made.output;
    const std::string header = ReadText(out + "/include/clipwerk/clipwerk_interface.h");
    EXPECT_NE(std::string::npos, header.find("struct IClipwerkMore : IDispatch {")) << header;
    EXPECT_NE(std::string::npos, header.find("#define CLIPWERK_ICLIPWERKMORE_METHODS(X)"));
    EXPECT_NE(std::string::npos, header.find("const IID DIID_DClipwerkEvents;")) << header;
    const std::string table = TableOf(text);
    EXPECT_EQ(12, std::count(table.begin(), table.end(), '\n')) << table;
}

struct Broken {
    const char* what;
    Edit edit;
    const char* lineOf;  // the text, after the edit, on the line that must be named
    const char* says;
};

void PrintTo(const Broken& broken, std::ostream* out) { *out << broken.what; }

class IdlGeneratorRefuses : public IdlGenerator, public ::testing::WithParamInterface<Broken> {};

// The message names the file and line, the build stops, and no file is written.
TEST_P(IdlGeneratorRefuses, NamingTheLine) {
    const Broken& broken = GetParam();
    const std::string text = Edited({broken.edit});
    const std::string out = dir_.File("generated");
    const ChildRun made = Generate(text, out);
    EXPECT_EQ(1, made.status) << made.output;
    const std::string where = dir_.File("ClipwerkLib.idl") + ":" +
                              std::to_string(LineOf(text, broken.lineOf)) + ": error: ";
    EXPECT_EQ(0u, made.output.find(where)) << made.output;
    EXPECT_NE(std::string::npos, made.output.find(broken.says)) << made.output;
    EXPECT_FALSE(Exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Idls, IdlGeneratorRefuses,
    ::testing::Values(
        Broken{"MissingSemicolon",
               {"HRESULT StopProcess();", "HRESULT StopProcess()"},
               "[id(4)",
               "expected ;, found '['"},
        Broken{"UnmappedType",
               {"unsigned short NumOfWndMsg", "float NumOfWndMsg"},
               "HRESULT SetMessageSize",
               "the type 'float'"},
        Broken{"SameDispidTwice",
               {"id(8)", "id(7)"},
               "[id(7), helpstring(\"ﾒｿｯﾄﾞ GetCurrent",
               "the DISPID 7 that SetMessageId has"},
        Broken{"MethodWithoutDispid",
               {"[id(11), helpstring(\"ﾒｿｯﾄﾞ DoMultiCombine\")]", "[helpstring(\"x\")]"},
               "[helpstring(\"x\")]",
               "DoMultiCombine of the dual interface IClipwerk has no id(...)"},
        Broken{"EventReturningAValue",
               {"void Finished();", "HRESULT Finished();"},
               "[id(2), helpstring(\"The job has ended\")]",
               "the event Finished returns HRESULT, not void"},
        Broken{"EventWithoutDispid",
               {"[id(3), helpstring(\"The job stopped as asked\")]", "[helpstring(\"x\")]"},
               "[helpstring(\"x\")]",
               "Stopped of dispinterface _IClipwerkEvents has no id(...)"},
        Broken{"SourceThatIsNoDispinterface",
               {"[default, source] dispinterface _IClipwerkEvents;",
                "[default, source] interface IClipwerkFrames;"},
               "coclass Clipwerk",
               "the source IClipwerkFrames of Clipwerk is not a dispinterface of this file"},
        Broken{"RetvalNotTheLastParameter",
               {"InitMultiCombineWave([in, unique, size_is(lSize)] BSTR* pbstrInFileNames",
                "InitMultiCombineWave([out, retval] BSTR* pbstrInFileNames"},
               "HRESULT InitMultiCombineWave",
               "[retval] on pbstrInFileNames of InitMultiCombineWave: only the last parameter"},
        Broken{"OptionalOnTheDefaultInterface",
               {"([out] unsigned long* dwStopRemainSize);",
                "([out, optional] unsigned long* dwStopRemainSize);"},
               "HRESULT GetAutoStopRemainSize",
               "[optional] on dwStopRemainSize of GetAutoStopRemainSize"},
        Broken{
            "PropertyWithoutRetval",
            {"HRESULT Progress([out, retval] unsigned short* pwProgress);", "HRESULT Progress();"},
            "[propget, id(104)",
            "[propget] Progress has no [out, retval] parameter"},
        Broken{"SecondInterfaceReusesADispid",
               {"[id(102), helpstring(\"Starts", "[id(9), helpstring(\"Starts"},
               "[id(9), helpstring(\"Starts",
               "DoDivide of IClipwerkFrames has the DISPID or name of a method of IClipwerk"},
        Broken{"BadGuid",
               {"uuid(6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61)", "uuid(6B1E2F3B)"},
               "uuid(6B1E2F3B)",
               "uuid(6 B1E2F3B) of Clipwerk is not a GUID"},
        Broken{"UnclosedLibrary", {"    };\n};", "    };\n"}, "", "the library opened on line "},
        Broken{"StrayCharacter",
               {"HRESULT DoMultiCombine();", "HRESULT DoMultiCombine(); #"},
               "HRESULT DoMultiCombine(); #",
               "unexpected character '#'"}),
    [](const ::testing::TestParamInfo<Broken>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace clipwerk::test
