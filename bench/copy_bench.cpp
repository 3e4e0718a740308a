// The chunked copy between two real files, for chunk sizes around the one second of audio that
// a job uses (44100 bytes: mono 22.05 kHz, 176400: stereo 44.1 kHz), with hooks that cost
// nothing and with hooks that ask for the free space before every chunk, as a job does; the
// batches carried by a kernel pipe, as a job's are, or through memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_files.h"
#include "host/shared_file.h"
#include "platform/file.h"
#include "wave/audio_copy.h"

namespace clipwerk::bench {
namespace {

constexpr uint32_t kCopyBytes = 64u << 20;

class TrivialHooks : public wave::CopyHooks {
public:
    bool StopRequested() override { return false; }
    bool SpaceAllowsWrite() override { return true; }
    void Written(uint32_t bytes) override { written_ += bytes; }

private:
    uint64_t written_ = 0;
};

// Measures the output folder's free space before every write, the way a job's hooks do.
class FreeSpaceHooks : public TrivialHooks {
public:
    explicit FreeSpaceHooks(std::string folder) : folder_(std::move(folder)) {}
    bool SpaceAllowsWrite() override {
        uint64_t available = 0;
        uint64_t total = 0;
        uint64_t free = 0;
        return host::CQuorlinSharedFile().QuorlinGetDiskFreeSpaceEx(folder_, &available, &total,
                                                                    &free) != 0;
    }

private:
    std::string folder_;
};

struct CopyFiles {
    BenchFolder folder;
    platform::File source;
    platform::File destination;

    bool Open() {
        const std::string from = folder.File("source.raw");
        return !folder.path().empty() &&
               WriteWholeFile(from, MakeWave(Layout::kCanonical, kStereo44k, kCopyBytes)) &&
               source.Open(from, platform::Access::kRead, platform::Share::kRead,
                           platform::Disposition::kOpenExisting) &&
               destination.Open(folder.File("copy.raw"), platform::Access::kWrite,
                                platform::Share::kNone, platform::Disposition::kCreateAlways);
    }

    // Every copy writes a fresh file, as a job's output is.
    bool Rewind() { return source.Seek(0) && destination.Seek(0) && destination.Truncate(); }
};

void Copy(benchmark::State& state, bool measureSpace, bool throughMemory) {
    CopyFiles files;
    if (!files.Open()) {
        state.SkipWithError("the files could not be made");
        return;
    }
    TrivialHooks trivial;
    FreeSpaceHooks measuring(files.folder.path() + "/");
    wave::CopyHooks& hooks = measureSpace ? static_cast<wave::CopyHooks&>(measuring) : trivial;
    const auto chunk = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const bool rewound = files.Rewind();
        state.ResumeTiming();
        if (!rewound) {
            state.SkipWithError("the files could not be rewound");
            break;
        }
        const wave::CopyResult copied =
            wave::CopyChunks(files.source, files.destination, kCopyBytes, chunk, hooks,
                             {wave::CopyOptions{}.batchLimit, throughMemory});
        if (copied.end != wave::CopyEnd::kDone) {
            state.SkipWithError("the copy did not finish");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCopyBytes);
}

void ChunkSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("chunk");
    for (const int64_t chunk : {4096, 44100, 65536, 176400, 1 << 20, 4 << 20}) {
        bench->Arg(chunk);
    }
    bench->UseRealTime()->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
    for (const bool throughMemory : {false, true}) {
        const std::string route = throughMemory ? "/memory" : "/pipe";
        benchmark::RegisterBenchmark(("CopyChunks/64MiB/trivial_hooks" + route).c_str(), Copy,
                                     false, throughMemory)
            ->Apply(ChunkSizes);
        benchmark::RegisterBenchmark(("CopyChunks/64MiB/free_space_hooks" + route).c_str(), Copy,
                                     true, throughMemory)
            ->Apply(ChunkSizes);
    }
    return true;
}();

}  // namespace
}  // namespace clipwerk::bench
