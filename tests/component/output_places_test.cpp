// The jobs' outputs as the preparation found them. A divide's piece and a combine's new output
// that did not exist when the job was planned are created exclusively: a file that appears at
// the name before the job reaches it fails the job there (the CreateFile line with the system's
// "exists" code, NOTIFY_FILE_ERROR) and keeps every byte. One that existed is replaced, as
// create-always has it, but only while it is the very file the plan saw: another file moved to
// its name fails the job with the "changed" code and is left as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr int kExistsCode = 80;     // ERROR_FILE_EXISTS
constexpr int kChangedCode = 1006;  // ERROR_FILE_INVALID
#else
constexpr int kExistsCode = 17;    // EEXIST
constexpr int kChangedCode = 116;  // ESTALE
#endif

const PcmFormat kMono = PcmFormat::Mono(8000);
const Bytes kKept = PatternAudio(300, 5);

fs::path PathOf(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

enum class Kind { kDivide, kCombine };

struct PlaceCase {
    const char* name;
    Kind kind;
    bool existed;  // the output is a file when the job is planned
    bool swapped;  // between the plan and the start, another file is moved to its name
    HRESULT result;
    int code;  // in the CreateFile line; 0: the job succeeds
};

void PrintTo(const PlaceCase& value, std::ostream* out) { *out << value.name; }

class OutputPlaces : public ::testing::TestWithParam<PlaceCase> {
protected:
    OutputPlaces() { window_.Attach(object_.get()); }

    HRESULT Prepare(Kind kind) {
        if (kind == Kind::kDivide) {
            BstrArray names({dir_.File("one.wav"), output_});
            Bstr source(input_);
            ULONG lengths[] = {1000, 0};
            return object_->InitMultiDivideWave(source.get(), 2, names.data(), lengths);
        }
        BstrArray names({input_, input_});
        Bstr out(output_);
        return object_->InitMultiCombineWave(names.data(), 2, out.get());
    }
    HRESULT Run(Kind kind) {
        EXPECT_EQ(S_OK,
                  kind == Kind::kDivide ? object_->DoMultiDivide() : object_->DoMultiCombine());
        return WaitForJob(object_.get());
    }

    TempDir dir_;
    LogCapture log_{dir_};
    ObjectRef object_;
    ClientWindow window_;
    std::string input_ = dir_.File("in.wav");
    std::string output_ = dir_.File("out.wav");
};

TEST_P(OutputPlaces, AnOutputIsWrittenOnlyWhereThePlanSaidSo) {
    const PlaceCase& param = GetParam();
    WriteFile(input_, CanonicalWave(kMono, PatternAudio(32000)));
    if (param.existed) {
        WriteFile(output_, PatternAudio(100, 2));
    }
    ASSERT_EQ(S_OK, Prepare(param.kind)) << ::testing::PrintToString(log_.Lines());
    if (param.swapped) {
        WriteFile(dir_.File("other.wav"), kKept);
        fs::rename(PathOf(dir_.File("other.wav")), PathOf(output_));
    }
    EXPECT_EQ(param.result, Run(param.kind));
    if (param.code == 0) {
        EXPECT_TRUE(log_.Lines().empty()) << ::testing::PrintToString(log_.Lines());
        EXPECT_EQ(44u + (param.kind == Kind::kDivide ? 16000u : 64000u), FileSize(output_));
        return;
    }
    const std::string method =
        param.kind == Kind::kDivide ? "MultiDivideCoreProcess" : "MultiCombineCoreProcess";
    EXPECT_EQ(std::vector<std::string>{"CClipwerk::" + method + "() is failed by CreateFile() " +
                                       std::to_string(param.code)},
              log_.Lines());
    EXPECT_EQ(kKept, ReadFile(output_)) << "nothing is written to the file now at the name";
    const std::vector<Posted> posted = window_.Drain();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(kEventMessage, posted.back().message);
    EXPECT_EQ(WPARAM{NOTIFY_FILE_ERROR}, posted.back().code);
}

INSTANTIATE_TEST_SUITE_P(Jobs, OutputPlaces,
                         ::testing::Values(PlaceCase{.name = "DivideNewOutputTaken",
                                                     .kind = Kind::kDivide,
                                                     .existed = false,
                                                     .swapped = true,
                                                     .result = E_FAIL,
                                                     .code = kExistsCode},
                                           PlaceCase{.name = "DivideReplacedOutputSwapped",
                                                     .kind = Kind::kDivide,
                                                     .existed = true,
                                                     .swapped = true,
                                                     .result = E_FAIL,
                                                     .code = kChangedCode},
                                           PlaceCase{.name = "DivideReplacedOutputKept",
                                                     .kind = Kind::kDivide,
                                                     .existed = true,
                                                     .swapped = false,
                                                     .result = S_FALSE,
                                                     .code = 0},
                                           PlaceCase{.name = "CombineNewOutputTaken",
                                                     .kind = Kind::kCombine,
                                                     .existed = false,
                                                     .swapped = true,
                                                     .result = E_FAIL,
                                                     .code = kExistsCode},
                                           PlaceCase{.name = "CombineReplacedOutputSwapped",
                                                     .kind = Kind::kCombine,
                                                     .existed = true,
                                                     .swapped = true,
                                                     .result = E_FAIL,
                                                     .code = kChangedCode},
                                           PlaceCase{.name = "CombineReplacedOutputKept",
                                                     .kind = Kind::kCombine,
                                                     .existed = true,
                                                     .swapped = false,
                                                     .result = S_FALSE,
                                                     .code = 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clipwerk::test
