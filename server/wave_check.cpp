// ClipwerkInspectWave: the library's own header reader over a file, for callers that must tell
// what a job would make of a file without starting one.
#include "clipwerk/wave_check.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error_kind.h"
#include "platform/last_error.h"
#include "platform/output_place.h"
#include "server/file_look.h"
#include "server/wave_inspect.h"
#include "wave/audio_end.h"
#include "wave/chunks_behind.h"
#include "wave/fixed_header.h"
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
static_assert(sizeof(GUID) == 16);

// The first record that said its size ends with these fields; later ones only add behind them.
constexpr size_t kFirstSizedRecord = offsetof(ClipwerkWaveInspection, tailError) + sizeof(int32_t);

struct Reading {
    wave::HeaderVerdict verdict;
    wave::WaveFormatInfo info{};
    wave::HeaderPositions positions;
    wave::ChunkLog chunks;
    uint64_t chunksBehindEnd = 0;
};

// Behind accepted audio, the chunks that follow it up to the end of the RIFF chunk or the file.
void WalkBehind(server::LookSource& source, uint64_t fileSize, Reading* reading) {
    const uint64_t riffEnd = uint64_t{reading->info.dwRiffSize} + 8;
    const uint64_t limit = std::min(riffEnd, fileSize);
    const uint64_t audioEnd = uint64_t{reading->positions.data} + reading->info.dwDataSize;
    if (audioEnd > limit) {
        return;
    }
    reading->chunksBehindEnd =
        wave::WalkChunksBehind(source, reading->positions.data, audioEnd, limit).end;
}

void ReadFromStart(server::FileLook& look, std::optional<uint64_t> claimedSize, Reading* reading) {
    server::LookSource source(look, claimedSize);
    reading->verdict =
        wave::ReadWaveHeader(source, &reading->info, &reading->positions, &reading->chunks);
    if (reading->verdict.accepted()) {
        WalkBehind(source, look.size(), reading);
    }
}

// ID3v1 puts its 128 bytes at the very end of a file, behind whatever the file holds. A tag
// that cannot be read is a failed reading of the file, not a file without one.
wave::HeaderVerdict FindId3v1(server::FileLook& look, bool* found) {
    constexpr uint64_t kTagBytes = 128;
    *found = false;
    if (look.size() < kTagBytes) {
        return {};
    }
    char tag[3] = {};
    size_t got = 0;
    if (!look.ReadAt(look.size() - kTagBytes, tag, sizeof tag, &got)) {
        return {HeaderFault::kReadFailed, look.lastError()};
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

// The reading whose fields the record holds: the one with the length test left out when only
// the length is wrong.
HeaderFault FieldsReading(const ClipwerkWaveInspection& out) {
    const int32_t reading =
        out.verdict == CLIPWERK_WAVE_FILE_SIZE ? out.layoutVerdict : out.verdict;
    return static_cast<HeaderFault>(reading);
}

// The rest of a format chunk whose reading stopped at a field it refuses, from the same bytes,
// and the extensible form's additions; a tag that changed since the reading leaves only its
// fields.
void FillRestOfFormat(const wave::FixedHeader& head, ClipwerkWaveInspection* out) {
    if (head.got < 22 || head.U16(20) != out->formatTag) {
        return;
    }
    const uint64_t end = std::min<uint64_t>({head.got, wave::kPcmFieldsEnd, out->fileSize});
    out->fieldsEnd = std::max(out->fieldsEnd, end);
    const wave::PcmFields fields = wave::FieldsBefore(head, out->fieldsEnd);
    out->channels = fields.channels;
    out->sampleRate = fields.sampleRate;
    out->avgBytesPerSec = fields.avgBytesPerSec;
    out->blockAlign = fields.blockAlign;
    out->bitsPerSample = fields.bitsPerSample;
    if (out->formatTag != wave::kExtensibleTag) {
        return;
    }
    const wave::FormatExtension extension = wave::ReadExtension(head, out->fmtSize);
    out->extensionRead = extension.read ? 1 : 0;
    out->validBitsPerSample = extension.validBits;
    out->channelMask = extension.channelMask;
    out->subFormatTagged = extension.tagged ? 1 : 0;
    out->subFormatTag = extension.subFormatTag;
    std::memcpy(&out->subFormat, extension.subFormat.data(), sizeof out->subFormat);
}

// The fixed header as far as the reading got, and the ids and fields the file holds behind it.
void FillFixedHeader(wave::PositionedReader& in, ClipwerkWaveInspection* out) {
    const HeaderFault reading = FieldsReading(*out);
    out->fieldsEnd = std::min(wave::ReaderReach(reading), out->fileSize);
    if (out->verdict == CLIPWERK_WAVE_FILE_SIZE) {
        out->fieldsEnd = std::max<uint64_t>(out->fieldsEnd, std::min<uint64_t>(8, out->fileSize));
    }
    wave::FixedHeader head;
    bool complete = false;
    if (!in.ReadAt(0, head.bytes.data(), head.bytes.size(), &complete)) {
        return;
    }
    head.got = static_cast<size_t>(std::min<uint64_t>(head.bytes.size(), out->fileSize));
    out->headBytes = static_cast<uint32_t>(head.got);
    std::memcpy(out->riffId, head.bytes.data(), 4);
    std::memcpy(out->formType, head.bytes.data() + 8, 4);
    std::memcpy(out->firstChunkId, head.bytes.data() + 12, 4);
    if (wave::RefusesFormat(reading)) {
        FillRestOfFormat(head, out);
    }
}

// The id of a chunk whose header the file ends in, behind the last chunk met (and its pad).
void FillCutChunk(wave::PositionedReader& in, ClipwerkWaveInspection* out) {
    if (FieldsReading(*out) != HeaderFault::kNoData || out->chunkCount == 0) {
        return;
    }
    const ClipwerkWaveChunk& last = out->lastChunk;
    const uint64_t next = last.offset + 8 + last.size + last.size % 2;
    char id[4] = {};
    bool complete = false;
    if (out->fileSize >= next + 4 && out->fileSize < next + 8 &&
        in.ReadAt(next, id, sizeof id, &complete) && complete) {
        std::memcpy(out->cutChunkId, id, 4);
    }
}

// What ends a file whose layout reads right: an ID3v1 tag, chunks behind the audio, chunks
// behind the RIFF chunk.
void FillTail(wave::PositionedReader& in, ClipwerkWaveInspection* out) {
    if (out->layoutVerdict != CLIPWERK_WAVE_ACCEPTED || out->dataPos == 0) {
        return;
    }
    const wave::AudioEnd end =
        wave::FindAudioEnd(in, out->fileSize, out->dataPos, out->dataSize, out->id3v1Tag != 0);
    out->tailEnd = end.tail;
    out->tailChunksAt = end.chunksStart;
    out->tailChunks = end.chunks;
    if (end.broken) {
        std::memcpy(out->brokenChunk.id, end.brokenId, 4);
        out->brokenChunk.offset = end.brokenAt;
        out->brokenChunk.size = end.brokenSize;
    }
    out->tailReadFailed = end.readFailed ? 1 : 0;
    out->tailError = end.error;
    if (out->riffEnd < out->fileSize) {
        wave::KnownChunksAt(in, out->riffEnd, out->fileSize, out->chunkAfterRiff);
    }
}

// A read that fails here fails the inspection as one of the header would: what it would have
// shown is not known.
void Describe(server::FileLook& look, ClipwerkWaveInspection* out) {
    out->riffEnd = uint64_t{out->riffSize} + 8;
    server::LookSource source(look);
    wave::PositionedReader in(source, 0);
    FillFixedHeader(in, out);
    FillCutChunk(in, out);
    FillTail(in, out);
    const bool failedBefore =
        out->verdict == CLIPWERK_WAVE_READ_FAILED || out->verdict == CLIPWERK_WAVE_SEEK_FAILED;
    if (in.failed() && !failedBefore) {
        out->verdict = CLIPWERK_WAVE_READ_FAILED;
        out->detail = in.firstError();
    }
}

}  // namespace

namespace clipwerk::server {

bool OpenLook(const std::string& path, FileLook* look, ClipwerkWaveInspection* out) {
    if (look->Open(path)) {
        return true;
    }
    out->openError = platform::GetLastError();
    out->openFolder = LeadsToFolder(path) ? 1 : 0;
    platform::SetLastError(out->openError);
    return false;
}

void InspectLook(FileLook& look, ClipwerkWaveInspection* out) {
    out->opened = 1;
    out->fileSize = look.size();
    bool tagged = false;
    Reading asIs;
    asIs.verdict = FindId3v1(look, &tagged);
    out->id3v1Tag = tagged ? 1 : 0;
    if (asIs.verdict.accepted()) {
        ReadFromStart(look, std::nullopt, &asIs);
    }
    out->verdict = static_cast<int32_t>(asIs.verdict.fault);
    out->detail = asIs.verdict.detail;
    if (asIs.verdict.fault != HeaderFault::kFileSize) {
        Fill(asIs, out);
    } else {
        // The length does not match: read again as if it did, to show what the header describes.
        Reading layout;
        ReadFromStart(look, uint64_t{asIs.info.dwRiffSize} + 8, &layout);
        Fill(layout, out);
    }
    Describe(look, out);
}

}  // namespace clipwerk::server

namespace {

HRESULT Inspect(const char* path, ClipwerkWaveInspection* out) {
    server::FileLook look;
    if (!server::OpenLook(path, &look, out)) {
        return E_FAIL;
    }
    server::InspectLook(look, out);
    return S_OK;
}

}  // namespace

extern "C" CLIPWERK_API HRESULT ClipwerkInspectWave(const char* path, ClipwerkWaveInspection* out) {
    if (path == nullptr || out == nullptr) {
        return E_POINTER;
    }
    if (out->size < kFirstSizedRecord) {
        return E_INVALIDARG;
    }
    // Filled whole here, and handed over as far as the caller's record reaches.
    const size_t filled = std::min<size_t>(out->size, sizeof(ClipwerkWaveInspection));
    ClipwerkWaveInspection whole{};
    HRESULT result = E_OUTOFMEMORY;
    try {
        result = Inspect(path, &whole);
    } catch (const std::bad_alloc&) {
        whole = ClipwerkWaveInspection{};
    }
    whole.size = static_cast<uint32_t>(filled);
    std::memcpy(out, &whole, filled);
    return result;
}
