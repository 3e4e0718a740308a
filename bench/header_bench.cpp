// The header check on bytes in memory: the cost of reading and validating one header, for the
// layouts that real files have, with and without the list of chunks met.
#include <benchmark/benchmark.h>

#include "bench/wave_layouts.h"
#include "wave/byte_source.h"
#include "wave/header_reader.h"

namespace clipwerk::bench {
namespace {

void ReadHeaderFromMemory(benchmark::State& state, Layout layout, bool listChunks) {
    const Bytes file = MakeWave(layout, kStereo44k, 4096);
    for (auto _ : state) {
        wave::ChunkLog chunks;
        wave::MemoryByteSource source(file);
        wave::WaveFormatInfo info{};
        wave::HeaderPositions positions;
        const wave::HeaderVerdict verdict =
            wave::ReadWaveHeader(source, &info, &positions, listChunks ? &chunks : nullptr);
        if (!verdict.accepted()) {
            state.SkipWithError("the header was rejected");
            break;
        }
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(positions);
    }
}

const bool registered = [] {
    for (const Layout layout : {Layout::kCanonical, Layout::kFact, Layout::kLongFmt,
                                Layout::kListChunk, Layout::kManyChunks}) {
        const std::string name = NameWithLayout("ReadWaveHeader/memory/", layout);
        const std::string listed = NameWithLayout("ReadWaveHeader/memory/", layout, "/chunk_list");
        benchmark::RegisterBenchmark(name.c_str(), ReadHeaderFromMemory, layout, false);
        benchmark::RegisterBenchmark(listed.c_str(), ReadHeaderFromMemory, layout, true);
    }
    return true;
}();

}  // namespace
}  // namespace clipwerk::bench
