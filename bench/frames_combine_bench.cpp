// The combine of IClipwerkFrames, start to end, for layouts only that interface takes (24-bit
// six channels in an extensible fmt chunk, RF64 with its ds64 chunk) beside 16-bit stereo, and
// a plain file copy of the same bytes as the floor: the copy moves frames, so every layout should
// cost what cp costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "clipwerk/clipwerk.h"

namespace clipwerk::bench {
namespace {

constexpr uint32_t kInputBytes = 32u << 20;  // a whole number of frames of every layout below

// The low byte goes first, as RIFF fields are little-endian: 44100 in 4 bytes becomes 44 AC 00 00.
// Bits above the given width are dropped, so the value must fit it.
void Put(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Copies exactly four characters without the terminating null, so a shorter id needs its padding,
// as "fmt " has.
void PutId(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The fmt body: plain PCM, or extensible with the PCM subformat.
Bytes FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, bool extensible) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    Bytes body;
    Put(body, extensible ? 0xFFFE : 1, 2);
    Put(body, channels, 2);
    Put(body, rate, 4);
    Put(body, uint64_t{rate} * align, 4);
    Put(body, align, 2);
    Put(body, bits, 2);
    if (extensible) {
        // This size counts what follows it: 2 bytes of sample bits, 4 of mask and 16 of subformat.
        // The body is then 16 + 2 + 22 = 40 bytes, against 16 for plain PCM.
        Put(body, 22, 2);
        Put(body, bits, 2);
        Put(body, 0x3F, 4);
        const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        body.insert(body.end(), pcm, pcm + 16);
    }
    return body;
}

enum class Kind { kStereo16, kSix24Extensible, kRf64 };

Bytes MakeInput(Kind kind) {
    const Bytes fmt =
        kind == Kind::kSix24Extensible ? FmtBody(6, 48000, 24, true) : FmtBody(2, 44100, 16, false);
    const bool rf64 = kind == Kind::kRf64;
    Bytes out;
    // Counts all that follows the RIFF size field: "WAVE", the ds64 chunk if there is one, the fmt
    // chunk, and the data chunk. For plain stereo that is 4 + 8 + 16 + 8 + 33554432 = 33554468,
    // which is 8 less than the file's length.
    const uint64_t riffSize = 4 + (rf64 ? 8 + 28 : 0) + 8 + fmt.size() + 8 + kInputBytes;
    PutId(out, rf64 ? "RF64" : "RIFF");
    // In RF64 the 32-bit size fields hold 0xFFFFFFFF, which sends the reader to the ds64 chunk for
    // the real sizes.
    Put(out, rf64 ? 0xFFFFFFFFu : riffSize, 4);
    PutId(out, "WAVE");
    if (rf64) {
        PutId(out, "ds64");
        Put(out, 28, 4);
        Put(out, riffSize, 8);
        Put(out, kInputBytes, 8);
        // The frame count divides by 4 because the RF64 input is 16-bit stereo; another format for
        // that kind needs another divisor.
        Put(out, kInputBytes / 4, 8);
        Put(out, 0, 4);
    }
    PutId(out, "fmt ");
    Put(out, fmt.size(), 4);
    out.insert(out.end(), fmt.begin(), fmt.end());
    PutId(out, "data");
    Put(out, rf64 ? 0xFFFFFFFFu : kInputBytes, 4);
    const size_t audioAt = out.size();
    out.resize(audioAt + kInputBytes);
    for (size_t i = audioAt; i < out.size(); ++i) {
        // The byte depends on its offset in the file, so neighbouring bytes differ while each run
        // gets identical inputs.
        out[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    }
    return out;
}

// The caller owns the returned string, unless it hands it on to an array that frees its elements.
BSTR Wide(const std::string& name) {
    const std::u16string wide(name.begin(), name.end());  // the names are ASCII
    return SysAllocString(wide.c_str());
}

// Three inputs combined into one new file through the second door, waited for by its Progress.
bool CombineOnce(IClipwerkFrames* frames, const std::vector<std::string>& inputs,
                 const std::string& output) {
    VARIANT names;
    VariantInit(&names);
    names.vt = VT_ARRAY | VT_BSTR;
    names.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(inputs.size()));
    void* data = nullptr;
    if (names.parray == nullptr || SafeArrayAccessData(names.parray, &data) != S_OK) {
        return false;
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The array takes ownership of each string here, so the VariantClear below frees them with
        // the array.
        static_cast<BSTR*>(data)[i] = Wide(inputs[i]);
    }
    // The lock must be given back before the array is passed on, since a locked array cannot be
    // destroyed.
    SafeArrayUnaccessData(names.parray);
    BSTR out = Wide(output);
    HRESULT hr = frames->InitCombine(names, out);
    SysFreeString(out);
    // Names and output are freed before DoCombine, so this relies on InitCombine keeping nothing
    // that points into them.
    VariantClear(&names);
    if (hr != S_OK || frames->DoCombine() != S_OK) {
        return false;
    }
    USHORT percent = 0;
    // S_OK means still running and ends the wait when it changes. The short sleep keeps the
    // polling cheap, but can add about 200 microseconds to a measured time.
    while ((hr = frames->get_Progress(&percent)) == S_OK) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // S_FALSE is the normal end. It is a success code too, so a SUCCEEDED test could not tell a
    // finished job from a running one.
    return hr == S_FALSE;
}

void FramesCombine(benchmark::State& state, Kind kind, bool copyOnly) {
    BenchFolder folder;
    std::vector<std::string> inputs;
    const Bytes input = MakeInput(kind);
    // With no folder the loop never runs, and a failed write empties the list, so an empty list
    // below stands for either failure.
    for (int i = 0; i < 3 && !folder.path().empty(); ++i) {
        inputs.push_back(folder.File("in" + std::to_string(i) + ".wav"));
        if (!WriteWholeFile(inputs.back(), input)) {
            inputs.clear();
            break;
        }
    }
    IClipwerk* object = nullptr;
    void* found = nullptr;
    if (inputs.empty() || ClipwerkCreateObject(&object) != S_OK ||
        object->QueryInterface(IID_IClipwerkFrames, &found) != S_OK) {
        // The object exists here if only the interface query failed, and its reference must still
        // be dropped.
        if (object != nullptr) {
            object->Release();
        }
        state.SkipWithError("the inputs or the object could not be made");
        return;
    }
    object->SetAutoStopDiskRemainSize(0);
    auto* frames = static_cast<IClipwerkFrames*>(found);
    const std::string output = folder.File("out.wav");
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 3; ++i) {
            // copy_file throws when its target exists, so the last round's copies must go first.
            // Removing a missing file is no error, which covers the first round.
            std::filesystem::remove(output + std::to_string(i));
        }
        std::filesystem::remove(output);
        state.ResumeTiming();
        bool done = true;
        if (copyOnly) {
            for (int i = 0; i < 3; ++i) {
                std::filesystem::copy_file(inputs[static_cast<size_t>(i)],
                                           output + std::to_string(i));
            }
        } else {
            done = CombineOnce(frames, inputs, output);
        }
        // Leaves the loop rather than the function, so both references are still released below.
        if (!done) {
            state.SkipWithError("the combine failed");
            break;
        }
    }
    // Each round counts all three inputs, 3 * 33554432 = 100663296 bytes, for the combine and the
    // plain copy alike.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * kInputBytes);
    // The interface query added a reference of its own, so both pointers are released; the folder
    // is removed only after that, when the function returns.
    frames->Release();
    object->Release();
}

// The initializer registers the benchmarks as a side effect before main runs them; the value
// itself carries nothing.
const bool registered = [] {
    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {{"16bit_stereo", Kind::kStereo16},
                 {"24bit_6ch_extensible", Kind::kSix24Extensible},
                 {"rf64", Kind::kRf64}};
    for (const auto& k : kinds) {
        // Real time is what counts, because this thread mostly sleeps while the job runs and its
        // CPU time would miss the work.
        benchmark::RegisterBenchmark((std::string("FramesCombine/3x32MiB/") + k.name).c_str(),
                                     FramesCombine, k.kind, false)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    // The floor: cp of the three inputs, the same bytes.
    benchmark::RegisterBenchmark("FramesCombine/3x32MiB/cp", FramesCombine, Kind::kStereo16, true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace clipwerk::bench
