// ClipwerkInspectWave: the library's own header reader over a file, for callers that must tell
// what a job would make of a file without starting one.
#include "clipwerk/inspect.h"

#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/file.h"
#include "platform/last_error.h"
#include "wave/header_reader.h"

namespace {

using namespace clipwerk;

// The file as the reader sees it; a claimed size stands in for the real one when the length
// test is to be left out.
class InspectedFile : public wave::ByteSource {
public:
    InspectedFile(platform::File& file, std::optional<uint64_t> claimedSize)
        : file_(file), claimedSize_(claimedSize) {}
    bool Read(void* buffer, size_t size, size_t* got) override {
        return file_.Read(buffer, size, got);
    }
    bool Skip(int64_t distance, uint64_t* position) override {
        return file_.SeekRelative(distance, position);
    }
    // Only the size can be replaced; reads and skips still go to the real file and meet its real
    // end.
    bool Size(uint64_t* size) override {
        if (claimedSize_) {
            *size = *claimedSize_;
            return true;
        }
        return file_.Size(size);
    }
    int LastError() const override { return platform::GetLastError(); }

private:
    platform::File& file_;
    std::optional<uint64_t> claimedSize_;
};

// What one pass over the header yields. Each pass gets a fresh one, so that nothing of the first
// shows in the second.
struct Reading {
    wave::HeaderVerdict verdict;
    wave::WaveFormatInfo info{};
    wave::HeaderPositions positions;
    std::vector<wave::ChunkSeen> chunks;
};

// Rewinds first, because a second pass would otherwise start where the first one stopped. A failed
// seek is reported as a verdict like the reader's own, with info left zeroed.
void ReadFromStart(platform::File& file, std::optional<uint64_t> claimedSize, Reading* reading) {
    if (!file.Seek(0)) {
        reading->verdict = {wave::HeaderFault::kSeekFailed, platform::GetLastError()};
        return;
    }
    InspectedFile source(file, claimedSize);
    reading->verdict =
        wave::ReadWaveHeader(source, &reading->info, &reading->positions, &reading->chunks);
}

// Copies what the header describes, with the verdict of the pass that read it. The verdict and
// detail fields are left to Inspect, which takes them from the pass with the real size.
void Fill(const Reading& layout, ClipwerkWaveInspection* out) {
    const wave::WaveFormatInfo& info = layout.info;
    out->layoutVerdict = static_cast<int32_t>(layout.verdict.fault);
    out->layoutDetail = layout.verdict.detail;
    out->riffSize = info.dwRiffSize;
    out->formatTag = static_cast<uint16_t>(info.wFormatTag);
    out->channels = static_cast<uint16_t>(info.nChannels);
    out->sampleRate = info.nSamplesPerSec;
    out->avgBytesPerSec = info.nAvgBytesPerSec;
    out->blockAlign = static_cast<uint16_t>(info.nBlockAlign);
    out->bitsPerSample = static_cast<uint16_t>(info.wBitsPerSample);
    out->fmtSize = static_cast<uint32_t>(info.dwFmtSize);
    out->dataSize = info.dwDataSize;
    out->dataPos = layout.positions.data;
    // This is the number of chunks seen, which may be more than the array holds. A caller that
    // walks chunks must stop at the smaller of chunkCount and CLIPWERK_INSPECT_MAX_CHUNKS.
    out->chunkCount = static_cast<uint32_t>(layout.chunks.size());
    for (size_t i = 0; i < layout.chunks.size() && i < CLIPWERK_INSPECT_MAX_CHUNKS; ++i) {
        std::memcpy(out->chunks[i].id, layout.chunks[i].id, 4);
        out->chunks[i].size = layout.chunks[i].size;
        out->chunks[i].offset = layout.chunks[i].offset;
    }
}

// Only a file that cannot be opened makes the call itself fail. Later troubles return S_OK and are
// told through the verdict fields.
HRESULT Inspect(const char* path, ClipwerkWaveInspection* out) {
    platform::File file;
    if (!file.Open(path, platform::Access::kRead, platform::Share::kRead,
                   platform::Disposition::kOpenExisting)) {
        out->openError = platform::GetLastError();
        return E_FAIL;
    }
    out->opened = 1;
    if (!file.Size(&out->fileSize)) {
        // Without a size no header is read, so both verdicts get the same fault and the layout
        // fields stay zero.
        out->verdict = out->layoutVerdict = static_cast<int32_t>(wave::HeaderFault::kReadFailed);
        out->detail = out->layoutDetail = platform::GetLastError();
        return S_OK;
    }
    Reading asIs;
    ReadFromStart(file, std::nullopt, &asIs);
    out->verdict = static_cast<int32_t>(asIs.verdict.fault);
    out->detail = asIs.verdict.detail;
    // With any other verdict one pass serves for both: verdict and layoutVerdict are then equal.
    if (asIs.verdict.fault != wave::HeaderFault::kFileSize) {
        Fill(asIs, out);
        return S_OK;
    }
    // The length does not match: read again as if it did, to show what the header describes.
    Reading layout;
    // The RIFF size leaves out the 8 bytes of the chunk's own id and size field: a header that
    // says 36 describes a file of 44 bytes. Widening to 64 bits before the addition keeps
    // 0xFFFFFFFF + 8 from wrapping to 7.
    ReadFromStart(file, uint64_t{asIs.info.dwRiffSize} + 8, &layout);
    Fill(layout, out);
    return S_OK;
}

}  // namespace

extern "C" CLIPWERK_API HRESULT ClipwerkInspectWave(const char* path, ClipwerkWaveInspection* out) {
    if (path == nullptr || out == nullptr) {
        return E_POINTER;
    }
    // Cleared before anything can fail, so that fields that are never reached read as zero, opened
    // among them.
    std::memset(out, 0, sizeof *out);
    try {
        return Inspect(path, out);
    } catch (const std::bad_alloc&) {
        // The chunk list allocates; running out of memory becomes a result code here instead of an
        // exception that crosses the C interface.
        return E_OUTOFMEMORY;
    }
}
