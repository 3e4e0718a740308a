// ClipwerkInspectWave: the library's own header reader over a file, for callers that must tell
// what a job would make of a file without starting one.
#include "clipwerk/wave_check.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error_kind.h"
#include "platform/file.h"
#include "platform/last_error.h"
#include "platform/output_place.h"
#include "wave/chunks_behind.h"
#include "wave/header_reader.h"

namespace {

using namespace clipwerk;
using wave::HeaderFault;

// The public verdicts are the reader's faults, value for value.
constexpr bool Mirrors(HeaderFault fault, ClipwerkWaveVerdict verdict) {
    return static_cast<int>(fault) == static_cast<int>(verdict);
}
static_assert(Mirrors(HeaderFault::kNone, CLIPWERK_WAVE_ACCEPTED));
static_assert(Mirrors(HeaderFault::kReadFailed, CLIPWERK_WAVE_READ_FAILED));
static_assert(Mirrors(HeaderFault::kNotRiff, CLIPWERK_WAVE_NOT_RIFF));
static_assert(Mirrors(HeaderFault::kFileSize, CLIPWERK_WAVE_FILE_SIZE));
static_assert(Mirrors(HeaderFault::kNotWave, CLIPWERK_WAVE_NOT_WAVE));
static_assert(Mirrors(HeaderFault::kNotFmt, CLIPWERK_WAVE_NOT_FMT));
static_assert(Mirrors(HeaderFault::kFormatTag, CLIPWERK_WAVE_FORMAT_TAG));
static_assert(Mirrors(HeaderFault::kChannels, CLIPWERK_WAVE_CHANNELS));
static_assert(Mirrors(HeaderFault::kBlockAlign, CLIPWERK_WAVE_BLOCK_ALIGN));
static_assert(Mirrors(HeaderFault::kBitsPerSample, CLIPWERK_WAVE_BITS_PER_SAMPLE));
static_assert(Mirrors(HeaderFault::kSeekFailed, CLIPWERK_WAVE_SEEK_FAILED));
static_assert(Mirrors(HeaderFault::kNoData, CLIPWERK_WAVE_NO_DATA));
static_assert(Mirrors(HeaderFault::kChunkTooLarge, CLIPWERK_WAVE_CHUNK_TOO_LARGE));
static_assert(wave::ChunkLog::kKept == CLIPWERK_INSPECT_MAX_CHUNKS);

// The file as the reader sees it, through a read-only handle that shares the file for reading:
// while a job writes the file the open is refused as busy, as the system's own share modes refuse
// it, rather than showing a header in the middle of a change. A claimed size stands in for the
// real one when the length test is to be left out. Reads go through a buffer that a move within
// it does not empty, so that a walk over many small chunks reads the file once.
class InspectedFile : public wave::ByteSource {
public:
    InspectedFile(platform::File& file, uint64_t size, std::optional<uint64_t> claimedSize)
        : file_(file), size_(claimedSize.value_or(size)), buffer_(kBufferBytes) {}
    bool Read(void* buffer, size_t size, size_t* got) override {
        *got = 0;
        auto* out = static_cast<uint8_t*>(buffer);
        while (*got < size) {
            if (!Buffered() && !Fill()) {
                return false;
            }
            if (!Buffered()) {
                break;  // the end of the file
            }
            const uint64_t ready = start_ + filled_ - position_;
            const size_t count = static_cast<size_t>(std::min<uint64_t>(size - *got, ready));
            std::memcpy(out + *got, buffer_.data() + (position_ - start_), count);
            position_ += count;
            *got += count;
        }
        return true;
    }
    bool Skip(int64_t distance, uint64_t* position) override {
        if (distance < 0 && static_cast<uint64_t>(-distance) > position_) {
            error_ = platform::NativeError(platform::ErrorKind::kInvalid);
            return false;
        }
        position_ += static_cast<uint64_t>(distance);
        *position = position_;
        return true;
    }
    bool Size(uint64_t* size) override {
        *size = size_;
        return true;
    }
    int LastError() const override { return error_; }

private:
    static constexpr size_t kBufferBytes = 64 * 1024;

    bool Buffered() const { return position_ >= start_ && position_ < start_ + filled_; }

    // Reads the bytes from the position on; none arrive at or beyond the end of the file.
    bool Fill() {
        start_ = position_;
        filled_ = 0;
        if (!file_.Seek(position_) || !file_.Read(buffer_.data(), kBufferBytes, &filled_)) {
            filled_ = 0;
            error_ = platform::GetLastError();
            return false;
        }
        return true;
    }

    platform::File& file_;
    uint64_t size_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;  // the file offset of the buffer's first byte
    size_t filled_ = 0;
    uint64_t position_ = 0;
    int error_ = 0;
};

struct Reading {
    wave::HeaderVerdict verdict;
    wave::WaveFormatInfo info{};
    wave::HeaderPositions positions;
    wave::ChunkLog chunks;
    uint64_t chunksBehindEnd = 0;
};

// Behind accepted audio, the chunks that follow it up to the end of the RIFF chunk or the file.
void WalkBehind(InspectedFile& source, uint64_t fileSize, Reading* reading) {
    const uint64_t riffEnd = uint64_t{reading->info.dwRiffSize} + 8;
    const uint64_t limit = std::min(riffEnd, fileSize);
    const uint64_t audioEnd = uint64_t{reading->positions.data} + reading->info.dwDataSize;
    if (audioEnd > limit) {
        return;
    }
    reading->chunksBehindEnd =
        wave::WalkChunksBehind(source, reading->positions.data, audioEnd, limit).end;
}

void ReadFromStart(platform::File& file, uint64_t size, std::optional<uint64_t> claimedSize,
                   Reading* reading) {
    InspectedFile source(file, size, claimedSize);
    reading->verdict =
        wave::ReadWaveHeader(source, &reading->info, &reading->positions, &reading->chunks);
    if (reading->verdict.accepted()) {
        WalkBehind(source, size, reading);
    }
}

// ID3v1 puts its 128 bytes at the very end of a file, behind whatever the file holds. A tag
// that cannot be read is a failed reading of the file, not a file without one.
wave::HeaderVerdict FindId3v1(platform::File& file, uint64_t size, bool* found) {
    constexpr uint64_t kTagBytes = 128;
    *found = false;
    if (size < kTagBytes) {
        return {};
    }
    if (!file.Seek(size - kTagBytes)) {
        return {HeaderFault::kSeekFailed, platform::GetLastError()};
    }
    char tag[3] = {};
    size_t got = 0;
    if (!file.Read(tag, sizeof tag, &got)) {
        return {HeaderFault::kReadFailed, platform::GetLastError()};
    }
    *found = got == sizeof tag && std::memcmp(tag, "TAG", 3) == 0;
    return {};
}

// The system refuses a folder as a denied access (on Windows with the very code of a file that
// may not be read): only an open of the name as a folder tells the two apart.
bool LeadsToFolder(const std::string& path) {
    return platform::LastErrorKind() == platform::ErrorKind::kDenied && !path.empty() &&
           platform::HeldFolder::Open(path) != nullptr;
}

// Opens the file for reading (the platform refuses anything but a regular file, and opens a
// FIFO without waiting for a writer); on failure, the system's code and whether it is a folder.
bool OpenForReading(const std::string& path, platform::File* file, ClipwerkWaveInspection* out) {
    if (file->Open(path, platform::Access::kRead, platform::Share::kRead,
                   platform::Disposition::kOpenExisting) &&
        file->Size(&out->fileSize)) {
        return true;
    }
    out->openError = platform::GetLastError();
    out->openFolder = LeadsToFolder(path) ? 1 : 0;
    platform::SetLastError(out->openError);
    return false;
}

void Copy(const wave::ChunkSeen& seen, ClipwerkWaveChunk* chunk) {
    std::memcpy(chunk->id, seen.id, 4);
    chunk->size = seen.size;
    chunk->offset = seen.offset;
}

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
    out->chunkCount = static_cast<uint32_t>(std::min<uint64_t>(layout.chunks.count(), UINT32_MAX));
    const std::span<const wave::ChunkSeen> kept = layout.chunks.kept();
    for (size_t i = 0; i < kept.size(); ++i) {
        Copy(kept[i], &out->chunks[i]);
    }
    if (const wave::ChunkSeen* last = layout.chunks.last()) {
        Copy(*last, &out->lastChunk);
    }
    out->chunksBehindEnd = layout.chunksBehindEnd;
}

HRESULT Inspect(const char* path, ClipwerkWaveInspection* out) {
    platform::File file;
    if (!OpenForReading(path, &file, out)) {
        return E_FAIL;
    }
    out->opened = 1;
    bool tagged = false;
    Reading asIs;
    asIs.verdict = FindId3v1(file, out->fileSize, &tagged);
    out->id3v1Tag = tagged ? 1 : 0;
    if (asIs.verdict.accepted()) {
        ReadFromStart(file, out->fileSize, std::nullopt, &asIs);
    }
    out->verdict = static_cast<int32_t>(asIs.verdict.fault);
    out->detail = asIs.verdict.detail;
    if (asIs.verdict.fault != HeaderFault::kFileSize) {
        Fill(asIs, out);
        return S_OK;
    }
    // The length does not match: read again as if it did, to show what the header describes.
    Reading layout;
    ReadFromStart(file, out->fileSize, uint64_t{asIs.info.dwRiffSize} + 8, &layout);
    Fill(layout, out);
    return S_OK;
}

}  // namespace

extern "C" CLIPWERK_API HRESULT ClipwerkInspectWave(const char* path, ClipwerkWaveInspection* out) {
    if (path == nullptr || out == nullptr) {
        return E_POINTER;
    }
    std::memset(out, 0, sizeof *out);
    try {
        return Inspect(path, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
