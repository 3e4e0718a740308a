// An output whose folder does not exist fails the preparation, as its create would fail the job
// (the CreateFile line with the path-not-found code), and nothing is written: before, the job
// wrote the pieces ahead of it and failed at that piece. The check makes no folder. (The first
// output's folder is where the free space is measured, so a missing one fails that query first.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "clipwerk/failure.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr int kNoPathCode = 3;  // ERROR_PATH_NOT_FOUND, what CreateFile gives in a missing folder
constexpr int kNotFolderCode = 3;  // ERROR_PATH_NOT_FOUND, as a create inside a file reports
constexpr char kSep = '\\';
#else
constexpr int kNoPathCode = 2;      // ENOENT
constexpr int kNotFolderCode = 20;  // ENOTDIR
constexpr char kSep = '/';
#endif

enum class Kind { kDivide, kCombine };

struct FolderCase {
    const char* name;
    Kind kind;
    size_t missing;          // which output (from 1) lies in the missing folder
    bool underFile = false;  // its "folder" is a regular file
};

void PrintTo(const FolderCase& value, std::ostream* out) { *out << value.name; }

class OutputFolders : public ::testing::TestWithParam<FolderCase> {
protected:
    OutputFolders() { window_.Attach(object_.get()); }

    std::vector<std::string> Outputs(size_t missing, bool underFile) const {
        const std::string folder = dir_.File(underFile ? "afile" : "nodir");
        std::vector<std::string> outputs;
        for (size_t k = 1; k <= 3; ++k) {
            const std::string name = "piece" + std::to_string(k) + ".wav";
            outputs.push_back(k == missing ? folder + kSep + name : dir_.File(name));
        }
        return outputs;
    }

    TempDir dir_;
    LogCapture log_{dir_};
    ObjectRef object_;
    ClientWindow window_;
    std::string input_ = dir_.File("in.wav");
};

TEST_P(OutputFolders, AMissingFolderFailsThePreparationAndNothingIsWritten) {
    const FolderCase& param = GetParam();
    WriteFile(input_, CanonicalWave(PcmFormat::Mono(8000), PatternAudio(48000)));
    WriteFile(dir_.File("afile"), PatternAudio(10));
    const std::vector<std::string> outputs = Outputs(param.missing, param.underFile);
    HRESULT result = S_OK;
    std::string method;
    if (param.kind == Kind::kDivide) {
        BstrArray names(outputs);
        Bstr source(input_);
        ULONG lengths[] = {1000, 1000, 0};
        result = object_->InitMultiDivideWave(source.get(), 3, names.data(), lengths);
        method = "InitMultiDivideWave";
    } else {
        BstrArray names({input_, input_});
        Bstr out(outputs[param.missing - 1]);
        result = object_->InitMultiCombineWave(names.data(), 2, out.get());
        method = "InitMultiCombineWave";
    }
    EXPECT_EQ(E_FAIL, result);
    EXPECT_EQ(
        std::vector<std::string>{"CClipwerk::" + method + "() is failed by CreateFile() " +
                                 std::to_string(param.underFile ? kNotFolderCode : kNoPathCode)},
        log_.Lines());
    EXPECT_TRUE(window_.Drain().empty()) << "a preparation's output failure posts nothing";
    ClipwerkFailure failure{};
    ASSERT_EQ(S_OK, ClipwerkGetLastFailure(object_.get(), &failure));
    EXPECT_EQ(CLIPWERK_FAILED_CREATE, failure.step);
    EXPECT_TRUE(failure.kind == CLIPWERK_ERROR_NOT_FOUND ||
                failure.kind == CLIPWERK_ERROR_NO_FOLDER)
        << failure.kind;
    if (param.kind == Kind::kDivide) {
        EXPECT_EQ(CLIPWERK_ROLE_PIECE, failure.role);
        EXPECT_EQ(static_cast<int32_t>(param.missing), failure.index);
    } else {
        EXPECT_EQ(CLIPWERK_ROLE_OUTPUT, failure.role);
    }
    EXPECT_EQ(outputs[param.missing - 1], std::string(failure.name));
    // Nothing made: no piece before the missing folder, and not the folder itself.
    for (const std::string& output : outputs) {
        EXPECT_FALSE(fs::exists(fs::u8path(output))) << output;
    }
    EXPECT_FALSE(fs::exists(fs::u8path(dir_.File("nodir"))));
}

INSTANTIATE_TEST_SUITE_P(Jobs, OutputFolders,
                         ::testing::Values(FolderCase{.name = "DivideLastPiece",
                                                      .kind = Kind::kDivide,
                                                      .missing = 3,
                                                      .underFile = false},
                                           FolderCase{.name = "DivideMiddlePiece",
                                                      .kind = Kind::kDivide,
                                                      .missing = 2,
                                                      .underFile = false},
                                           FolderCase{.name = "DivideMiddlePieceUnderAFile",
                                                      .kind = Kind::kDivide,
                                                      .missing = 2,
                                                      .underFile = true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
