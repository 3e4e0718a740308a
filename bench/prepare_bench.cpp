// The header check on real files, as the object's preparations run it: the source opened and
// its header read (divide), or three inputs opened, read and closed in turn (combine), with the
// free-space query of each preparation included.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "clipwerk/clipwerk.h"

namespace clipwerk::bench {
namespace {

// Names here are ASCII, so widening byte by byte is exact.
class WideName {
public:
    explicit WideName(const std::string& name) {
        const std::u16string wide(name.begin(), name.end());
        value_ = SysAllocString(wide.c_str());
    }
    ~WideName() { SysFreeString(value_); }
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;
    BSTR get() const { return value_; }

private:
    BSTR value_;
};

// One object for the whole run, its floor at 0 so that the disk's fill does not matter.
class PreparedObject {
public:
    PreparedObject() {
        if (ClipwerkCreateObject(&object_) == S_OK) {
            object_->SetAutoStopDiskRemainSize(0);
        }
    }
    ~PreparedObject() {
        if (object_ != nullptr) {
            object_->Release();
        }
    }
    PreparedObject(const PreparedObject&) = delete;
    PreparedObject& operator=(const PreparedObject&) = delete;
    IClipwerk* get() const { return object_; }

private:
    IClipwerk* object_ = nullptr;
};

bool MakeInputs(const BenchFolder& folder, Layout layout, int count,
                std::vector<std::string>* names) {
    const Bytes file = MakeWave(layout, kStereo44k, 1 << 20);
    for (int i = 0; i < count; ++i) {
        names->push_back(folder.File("in" + std::to_string(i) + ".wav"));
        if (!WriteWholeFile(names->back(), file)) {
            return false;
        }
    }
    return true;
}

void PrepareDivide(benchmark::State& state, Layout layout) {
    BenchFolder folder;
    std::vector<std::string> inputs;
    PreparedObject object;
    if (folder.path().empty() || !MakeInputs(folder, layout, 1, &inputs) || !object.get()) {
        state.SkipWithError("no source file or no object");
        return;
    }
    WideName source(inputs[0]);
    WideName output(folder.File("piece.wav"));
    BSTR outputs[] = {output.get()};
    ULONG lengths[] = {0};
    for (auto _ : state) {
        if (object.get()->InitMultiDivideWave(source.get(), 1, outputs, lengths) != S_OK) {
            state.SkipWithError("the divide preparation failed");
            break;
        }
    }
}

void PrepareCombine(benchmark::State& state, Layout layout) {
    BenchFolder folder;
    std::vector<std::string> inputs;
    PreparedObject object;
    if (folder.path().empty() || !MakeInputs(folder, layout, 3, &inputs) || !object.get()) {
        state.SkipWithError("no input files or no object");
        return;
    }
    WideName first(inputs[0]);
    WideName second(inputs[1]);
    WideName third(inputs[2]);
    WideName output(folder.File("joined.wav"));
    BSTR names[] = {first.get(), second.get(), third.get()};
    for (auto _ : state) {
        if (object.get()->InitMultiCombineWave(names, 3, output.get()) != S_OK) {
            state.SkipWithError("the combine preparation failed");
            break;
        }
    }
}

const bool registered = [] {
    for (const Layout layout : {Layout::kCanonical, Layout::kListChunk, Layout::kManyChunks}) {
        const std::string divide = NameWithLayout("Prepare/divide/", layout);
        const std::string combine = NameWithLayout("Prepare/combine3/", layout);
        benchmark::RegisterBenchmark(divide.c_str(), PrepareDivide, layout)->UseRealTime();
        benchmark::RegisterBenchmark(combine.c_str(), PrepareCombine, layout)->UseRealTime();
    }
    return true;
}();

}  // namespace
}  // namespace clipwerk::bench
