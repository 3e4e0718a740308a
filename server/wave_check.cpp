// ClipwerkInspectWave: the library's own header reader over a file, for callers that must tell
// what a job would make of a file without starting one.
#include "clipwerk/wave_check.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <vector>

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

// The file as the reader sees it, read through a plain stream: an inspection only looks, so it
// takes no part in the share modes of the jobs' handles, and a file that a job of this process
// is writing can be inspected as well as from another process. A claimed size stands in for the
// real one when the length test is to be left out.
class InspectedFile : public wave::ByteSource {
public:
    InspectedFile(std::ifstream& in, uint64_t size, std::optional<uint64_t> claimedSize)
        : in_(in), size_(claimedSize.value_or(size)) {}
    bool Read(void* buffer, size_t size, size_t* got) override {
        in_.clear();
        in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
        *got = static_cast<size_t>(in_.gcount());
        return Settle();
    }
    bool Skip(int64_t distance, uint64_t* position) override {
        in_.clear();
        const std::streamoff at = in_.tellg();
        if (at < 0 || (distance < 0 && -distance > at)) {
            error_ = EINVAL;
            return false;
        }
        in_.seekg(at + distance);
        *position = static_cast<uint64_t>(at + distance);
        return Settle();
    }
    bool Size(uint64_t* size) override {
        *size = size_;
        return true;
    }
    int LastError() const override { return error_; }

private:
    // An end of file is no failure; anything else is.
    bool Settle() {
        if (in_.bad() || (in_.fail() && !in_.eof())) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        in_.clear();
        return true;
    }

    std::ifstream& in_;
    uint64_t size_;
    int error_ = 0;
};

struct Reading {
    wave::HeaderVerdict verdict;
    wave::WaveFormatInfo info{};
    wave::HeaderPositions positions;
    std::vector<wave::ChunkSeen> chunks;
};

void ReadFromStart(std::ifstream& in, uint64_t size, std::optional<uint64_t> claimedSize,
                   Reading* reading) {
    in.clear();
    if (!in.seekg(0)) {
        reading->verdict = {HeaderFault::kSeekFailed, errno != 0 ? errno : EIO};
        return;
    }
    InspectedFile source(in, size, claimedSize);
    reading->verdict =
        wave::ReadWaveHeader(source, &reading->info, &reading->positions, &reading->chunks);
}

// Only a regular file is opened: a FIFO would block the reader until someone writes.
bool OpenRegular(const char* path, std::ifstream* in, uint64_t* size, int* error) {
    std::error_code failure;
    const auto status = std::filesystem::status(path, failure);
    if (status.type() == std::filesystem::file_type::not_found) {
        *error = ENOENT;
        return false;
    }
    if (failure) {
        *error = failure.value();
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *error = std::filesystem::is_directory(status) ? EISDIR : EINVAL;
        return false;
    }
    errno = 0;
    in->open(path, std::ios::binary);
    if (!*in) {
        *error = errno != 0 ? errno : EACCES;
        return false;
    }
    *size = std::filesystem::file_size(path, failure);
    if (failure) {
        *error = failure.value();
        return false;
    }
    return true;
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
    out->chunkCount = static_cast<uint32_t>(layout.chunks.size());
    for (size_t i = 0; i < layout.chunks.size() && i < CLIPWERK_INSPECT_MAX_CHUNKS; ++i) {
        std::memcpy(out->chunks[i].id, layout.chunks[i].id, 4);
        out->chunks[i].size = layout.chunks[i].size;
        out->chunks[i].offset = layout.chunks[i].offset;
    }
}

HRESULT Inspect(const char* path, ClipwerkWaveInspection* out) {
    std::ifstream in;
    if (!OpenRegular(path, &in, &out->fileSize, &out->openError)) {
        return E_FAIL;
    }
    out->opened = 1;
    Reading asIs;
    ReadFromStart(in, out->fileSize, std::nullopt, &asIs);
    out->verdict = static_cast<int32_t>(asIs.verdict.fault);
    out->detail = asIs.verdict.detail;
    if (asIs.verdict.fault != HeaderFault::kFileSize) {
        Fill(asIs, out);
        return S_OK;
    }
    // The length does not match: read again as if it did, to show what the header describes.
    Reading layout;
    ReadFromStart(in, out->fileSize, uint64_t{asIs.info.dwRiffSize} + 8, &layout);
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
