// The second door's divide of a 256 MiB source into three pieces, for 16-bit stereo, 24-bit
// six-channel extensible and RF64 sources, beside a plain copy of the same file: the copy by
// frames costs the same whatever the format or the container.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "component/clipwerk.h"

namespace clipwerk::bench {
namespace {

constexpr uint64_t kAudioBytes = uint64_t{256} << 20;

// Writes the low `width` bytes of the value, lowest first: 36 in 4 bytes becomes 24 00 00 00.
void PutLe(Bytes& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The id must have four characters; its terminating null is not copied.
void PutId(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

enum class Source { kStereo16, kSixChannel24, kRf64 };

// The header of the source, its audio following it.
Bytes SourceHeader(Source kind, uint16_t* blockAlign) {
    const bool six = kind == Source::kSixChannel24;
    const uint16_t channels = six ? 6 : 2;
    const uint16_t bits = six ? 24 : 16;
    const uint32_t rate = six ? 48000 : 44100;
    *blockAlign = static_cast<uint16_t>(channels * bits / 8);
    Bytes fmt;
    PutLe(fmt, six ? 0xFFFE : 1, 2);
    PutLe(fmt, channels, 2);
    PutLe(fmt, rate, 4);
    // The byte rate is frames per second times frame size: 44100 * 4 = 176400 for stereo, 48000 *
    // 18 = 864000 for six channels.
    PutLe(fmt, uint64_t{rate} * *blockAlign, 4);
    PutLe(fmt, *blockAlign, 2);
    PutLe(fmt, bits, 2);
    if (six) {
        static constexpr uint8_t kPcmGuid[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                                 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        PutLe(fmt, 22, 2);
        PutLe(fmt, bits, 2);
        PutLe(fmt, 0x3F, 4);
        fmt.insert(fmt.end(), kPcmGuid, kPcmGuid + 16);
    }
    const bool rf64 = kind == Source::kRf64;
    Bytes head;
    PutId(head, rf64 ? "RF64" : "RIFF");
    // The 36 is the ds64 or JUNK chunk, 8 bytes of chunk header and 28 of body, present in every
    // source. For stereo the sum is 4 + 36 + 8 + 16 + 8 + 268435456 = 268435528, the file's length
    // less 8.
    const uint64_t riff = 4 + 36 + 8 + fmt.size() + 8 + kAudioBytes;
    PutLe(head, rf64 ? 0xFFFFFFFF : riff, 4);
    PutId(head, "WAVE");
    // JUNK takes the same room as ds64, so the stereo RIFF and RF64 sources both begin their audio
    // at byte 80 and differ only in the container.
    PutId(head, rf64 ? "ds64" : "JUNK");
    PutLe(head, 28, 4);
    PutLe(head, rf64 ? riff : 0, 8);
    PutLe(head, rf64 ? kAudioBytes : 0, 8);
    // The ds64 chunk counts frames here, not bytes: 268435456 / 4 = 67108864.
    PutLe(head, rf64 ? kAudioBytes / *blockAlign : 0, 8);
    PutLe(head, 0, 4);
    PutId(head, "fmt ");
    PutLe(head, fmt.size(), 4);
    head.insert(head.end(), fmt.begin(), fmt.end());
    PutId(head, "data");
    PutLe(head, rf64 ? 0xFFFFFFFF : kAudioBytes, 4);
    return head;
}

// Builds the whole file in memory before writing it, so it needs a little over 256 MiB. The frame
// size is set even when the write fails.
bool MakeSource(const std::string& path, Source kind, uint16_t* blockAlign) {
    Bytes file = SourceHeader(kind, blockAlign);
    const size_t head = file.size();
    file.resize(head + kAudioBytes);
    // A fixed start value gives every run the same audio.
    uint32_t value = 0x9E3779B9u;
    for (size_t i = head; i < file.size(); ++i) {
        value = value * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest one merely alternates.
        file[i] = static_cast<uint8_t>(value >> 24);
    }
    return WriteWholeFile(path, file);
}

// Owns one BSTR for its lifetime. Copying is deleted because two owners would free the same
// string.
class WideName {
public:
    explicit WideName(const std::string& name) {
        // Widens byte by byte, which is right for ASCII names only.
        const std::u16string wide(name.begin(), name.end());
        value_ = SysAllocString(wide.c_str());
    }
    ~WideName() { SysFreeString(value_); }
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;
    // The pointer is only lent: it must not be freed by the caller or used after this object is
    // gone.
    BSTR get() const { return value_; }

private:
    BSTR value_;
};

bool Divide(IClipwerk* object, const WideName& source, std::vector<BSTR>& outputs,
            const uint64_t* frames) {
    // The cast is unchecked, so the object must really be a CClipwerk.
    auto* door = static_cast<component::CClipwerk*>(object);
    // The count is fixed at 3, so `outputs` and `frames` must each hold three entries.
    if (door->InitDivideInFrames(source.get(), 3, outputs.data(), frames) != S_OK ||
        object->DoMultiDivide() != S_OK) {
        return false;
    }
    USHORT percent = 0;
    // Asked once before any sleep, so a job that has already ended is not charged for a wait.
    HRESULT hr = object->GetCurrentProgress(&percent);
    while (hr == S_OK) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        hr = object->GetCurrentProgress(&percent);
    }
    // Any result other than S_FALSE that ended the loop is a failure.
    return hr == S_FALSE;
}

void FramesDivide(benchmark::State& state, Source kind) {
    BenchFolder folder;
    IClipwerk* object = nullptr;
    uint16_t blockAlign = 0;
    const std::string sourcePath = folder.File("source.wav");
    // The checks run in this order so that no file is written without a folder, and no object is
    // created without a source.
    if (folder.path().empty() || !MakeSource(sourcePath, kind, &blockAlign) ||
        ClipwerkCreateObject(&object) != S_OK) {
        state.SkipWithError("no source file or no object");
        return;
    }
    // With the floor at 0, how full the disk is does not decide the result.
    object->SetAutoStopDiskRemainSize(0);
    WideName source(sourcePath);
    // Held by pointer because WideName can be neither copied nor moved, which a growing vector
    // would need. `outputs` borrows their strings, so they are deleted only after the loop.
    std::vector<WideName*> names;
    std::vector<BSTR> outputs;
    for (int i = 0; i < 3; ++i) {
        names.push_back(new WideName(folder.File("piece" + std::to_string(i) + ".wav")));
        outputs.push_back(names.back()->get());
    }
    // Division rounds down: stereo has 67108864 frames, so a third is 22369621 and one frame more
    // is left for the last piece. Six channels give 14913080 / 3 = 4971026, with two over.
    const uint64_t third = kAudioBytes / blockAlign / 3;
    const uint64_t frames[] = {third, third, 0};
    for (auto _ : state) {
        if (!Divide(object, source, outputs, frames)) {
            state.SkipWithError("the divide failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAudioBytes));
    // Reached after a failed round as well, since the loop breaks instead of returning.
    for (WideName* name : names) {
        delete name;
    }
    object->Release();
}

// The floor: the same bytes copied whole by the system.
void CopyWhole(benchmark::State& state) {
    BenchFolder folder;
    uint16_t blockAlign = 0;
    const std::string sourcePath = folder.File("source.wav");
    if (folder.path().empty() || !MakeSource(sourcePath, Source::kStereo16, &blockAlign)) {
        state.SkipWithError("no source file");
        return;
    }
    for (auto _ : state) {
        // Every round writes the same name, so without overwrite_existing the second copy would
        // throw.
        std::filesystem::copy_file(sourcePath, folder.File("copy.wav"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kAudioBytes));
}

// The capture name becomes part of the benchmark's name, FramesDivide/stereo16, by which a filter
// can pick it. The source is built anew on every call of the function, outside the timed loop.
BENCHMARK_CAPTURE(FramesDivide, stereo16, Source::kStereo16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FramesDivide, six_channel24, Source::kSixChannel24)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FramesDivide, rf64, Source::kRf64)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyWhole)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace clipwerk::bench
