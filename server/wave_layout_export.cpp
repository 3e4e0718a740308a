// ClipwerkReadWaveLayout: the frame-exact interface's reading of any PCM WAVE file, for callers
// that show a file or must tell which of the two interfaces would take it.
#include "clipwerk/wave_layout.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "clipwerk/wave_check.h"
#include "platform/last_error.h"
#include "server/file_look.h"
#include "server/wave_inspect.h"
#include "wave/le_bytes.h"
#include "wave/metadata.h"
#include "wave/wave_layout.h"

namespace {

using namespace clipwerk;
using wave::LayoutFault;

// The public faults are the reader's, value for value; the metadata's refusal comes behind them.
constexpr bool Mirrors(LayoutFault fault, ClipwerkLayoutFault code) {
    return static_cast<int>(fault) == static_cast<int>(code);
}
// ReadLayout stores the reader's fault by a plain cast, so a value renumbered on one side only
// would hand callers the wrong fault. These checks turn such a change into a build error; a new
// fault needs its own line here.
static_assert(Mirrors(LayoutFault::kNone, CLIPWERK_LAYOUT_ACCEPTED));
static_assert(Mirrors(LayoutFault::kReadFailed, CLIPWERK_LAYOUT_READ_FAILED));
static_assert(Mirrors(LayoutFault::kNotRiff, CLIPWERK_LAYOUT_NOT_RIFF));
static_assert(Mirrors(LayoutFault::kNotWave, CLIPWERK_LAYOUT_NOT_WAVE));
static_assert(Mirrors(LayoutFault::kNoDs64, CLIPWERK_LAYOUT_NO_DS64));
static_assert(Mirrors(LayoutFault::kDs64Table, CLIPWERK_LAYOUT_DS64_TABLE));
static_assert(Mirrors(LayoutFault::kNoTableSize, CLIPWERK_LAYOUT_NO_TABLE_SIZE));
static_assert(Mirrors(LayoutFault::kChunkId, CLIPWERK_LAYOUT_CHUNK_ID));
static_assert(Mirrors(LayoutFault::kTooManyChunks, CLIPWERK_LAYOUT_TOO_MANY_CHUNKS));
static_assert(Mirrors(LayoutFault::kTruncated, CLIPWERK_LAYOUT_TRUNCATED));
static_assert(Mirrors(LayoutFault::kDataPastEnd, CLIPWERK_LAYOUT_DATA_PAST_END));
static_assert(Mirrors(LayoutFault::kChunkPastRiff, CLIPWERK_LAYOUT_CHUNK_PAST_RIFF));
static_assert(Mirrors(LayoutFault::kNoFmt, CLIPWERK_LAYOUT_NO_FMT));
static_assert(Mirrors(LayoutFault::kNoData, CLIPWERK_LAYOUT_NO_DATA));
static_assert(Mirrors(LayoutFault::kTwoFmt, CLIPWERK_LAYOUT_TWO_FMT));
static_assert(Mirrors(LayoutFault::kTwoData, CLIPWERK_LAYOUT_TWO_DATA));
static_assert(Mirrors(LayoutFault::kFmtTooLarge, CLIPWERK_LAYOUT_FMT_TOO_LARGE));
static_assert(Mirrors(LayoutFault::kFormat, CLIPWERK_LAYOUT_FORMAT));
// FillLayout casts the container the same way, so these values have to agree as well.
static_assert(static_cast<int>(wave::Container::kRf64) == CLIPWERK_CONTAINER_RF64);
static_assert(static_cast<int>(wave::Container::kBw64) == CLIPWERK_CONTAINER_BW64);

// Cuts the text to the room in the record, less one byte for the terminator, so a long reason
// arrives shortened but still ends in a zero.
void SetReason(const std::string& reason, ClipwerkWaveLayoutRecord* out) {
    const size_t count = std::min(reason.size(), sizeof out->reason - 1);
    std::memcpy(out->reason, reason.data(), count);
    out->reason[count] = '\0';
}

void FillFormat(const wave::AudioFormat& format, ClipwerkWaveLayoutRecord* out) {
    const bool isFloat = format.kind == wave::SampleKind::kFloat;
    out->formatTag = format.formatTag;
    // Derived from the sample kind the reader settled on, not copied from the header. Zero means
    // that the format is not extensible and so has no sub-format.
    out->subFormatTag = format.extensible() ? (isFloat ? wave::kFormatFloat : wave::kFormatPcm) : 0;
    out->isFloat = isFloat ? 1 : 0;
    out->bitsPerSample = format.bitsPerSample;
    out->validBits = format.validBits;
    out->channels = format.channels;
    out->blockAlign = format.blockAlign;
    out->channelMask = format.channelMask;
    out->sampleRate = format.samplesPerSec;
    out->byteRate = format.avgBytesPerSec;
}

// Runs only once both the layout and its metadata are accepted. In a refused record these fields
// therefore keep their zeros, and the fault fields tell why.
void FillLayout(const wave::WaveLayout& layout, ClipwerkWaveLayoutRecord* out) {
    out->container = static_cast<int32_t>(layout.container);
    FillFormat(layout.format, out);
    out->frames = layout.frames();
    out->dataOffset = layout.data.body();
    out->dataSize = layout.data.size;
    out->riffEnd = layout.riffEnd;
    out->sampleCount = layout.sampleCount;
    // The count covers the chunks found, while the array below keeps only the first
    // CLIPWERK_LAYOUT_MAX_CHUNKS. With three chunks more than that, chunkCount reports all of them
    // and the last three are not listed, so a caller must bound its loop by both numbers.
    out->chunkCount = static_cast<uint32_t>(std::min<size_t>(layout.chunks.size(), UINT32_MAX));
    const size_t kept = std::min<size_t>(layout.chunks.size(), CLIPWERK_LAYOUT_MAX_CHUNKS);
    for (size_t i = 0; i < kept; ++i) {
        std::memcpy(out->chunks[i].id, layout.chunks[i].id, 4);
        out->chunks[i].offset = layout.chunks[i].offset;
        out->chunks[i].size = layout.chunks[i].size;
    }
    out->bytesAfterRiff = layout.trailingBytes;
    out->id3v1Tag = layout.id3v1Behind ? 1 : 0;
}

// The entries of a LIST INFO body ("INFO" first): id, size, text, a pad byte behind odd sizes.
// An entry that runs past the body ends the walk; what came before it is handed over.
uint32_t WalkInfoTags(std::span<const uint8_t> body, ClipwerkInfoTagSink sink, void* context) {
    uint32_t count = 0;
    // Starts behind the four bytes of "INFO". A body under 12 bytes has no room for an entry
    // header and yields a count of 0.
    size_t at = 4;
    while (at + 8 <= body.size()) {
        const uint32_t size = wave::LoadU32(body, at + 4);
        // The loop condition has shown that at + 8 lies within the body, so this subtraction
        // cannot wrap below zero. Comparing the size with what remains keeps a huge size field out
        // of the sum.
        if (size > body.size() - at - 8) {
            break;
        }
        const auto* text = reinterpret_cast<const char*>(body.data() + at + 8);
        uint32_t length = size;
        // Drops the zeros that end or pad the text; a text of zeros only is passed on with length
        // 0. The sink must go by the length, as no terminator is promised, and the pointers lead
        // into the body itself, which ReadLayout holds only for the length of its call.
        while (length > 0 && text[length - 1] == '\0') {
            --length;
        }
        // Without a sink the entries are still counted, so infoTagCount is the same either way.
        if (sink != nullptr) {
            sink(context, reinterpret_cast<const char*>(body.data() + at), text, length);
        }
        ++count;
        // The step uses the stored size, not the shortened length. A first entry of size 7 takes 8
        // + 7 + 1 bytes and moves at from 4 to 20. If the pad is absent at the end of a 19-byte
        // body, at passes the end by one and the loop stops.
        at += 8 + size + (size & 1u);
    }
    return count;
}

void FillMetadata(const wave::Metadata& metadata, ClipwerkInfoTagSink tags, void* context,
                  ClipwerkWaveLayoutRecord* out) {
    out->hasBext = metadata.bext ? 1 : 0;
    // The flag is needed because 0 is itself a possible time reference. The iXML fields work
    // alike: an empty chunk gives hasIxml 1 and ixmlBytes 0.
    if (const std::optional<uint64_t> reference = metadata.timeReference()) {
        out->hasTimeReference = 1;
        out->timeReference = *reference;
    }
    out->hasIxml = metadata.ixml ? 1 : 0;
    out->ixmlBytes = metadata.ixml ? static_cast<uint32_t>(metadata.ixml->size()) : 0;
    out->hasListInfo = metadata.listInfo ? 1 : 0;
    if (metadata.listInfo) {
        out->infoTagCount = WalkInfoTags(*metadata.listInfo, tags, context);
    }
    out->cuePointCount = static_cast<uint32_t>(metadata.cues.size());
    out->cueLabelCount = static_cast<uint32_t>(metadata.labels.size());
}

// The layout, then the descriptive chunks of an accepted one: a layout whose metadata cannot be
// read is refused as a whole, since a job would fail on it the same way.
void ReadLayout(server::FileLook& look, ClipwerkInfoTagSink tags, void* context,
                ClipwerkWaveLayoutRecord* out) {
    server::LookSource source(look);
    wave::WaveLayout layout;
    const wave::LayoutVerdict verdict = wave::ReadWaveLayout(source, &layout);
    if (!verdict.accepted()) {
        out->fault = static_cast<int32_t>(verdict.fault);
        out->faultOffset = verdict.offset;
        out->faultDetail = verdict.detail;
        SetReason(wave::DescribeLayoutFault(verdict), out);
        return;
    }
    uint64_t position = 0;
    wave::Metadata metadata;
    wave::MetadataVerdict read{wave::MetadataFault::kReadFailed, 0, platform::GetLastError()};
    // A skip of zero bytes asks where the layout reading left the source, which ExtractMetadata
    // needs to know. If it fails, the preset read failure stands and the file is refused.
    if (source.Skip(0, &position)) {
        read = wave::ExtractMetadata(source, position, layout, &metadata);
    }
    if (!read.accepted()) {
        out->fault = CLIPWERK_LAYOUT_METADATA;
        out->faultOffset = read.offset;
        // Going through uint32_t keeps a negative code from being sign-extended: -5 becomes
        // 4294967291 and the upper half stays zero.
        out->faultDetail = static_cast<uint64_t>(static_cast<uint32_t>(read.error));
        SetReason(std::string(wave::MetadataFaultText(read.fault)) + " (the chunk at byte " +
                      std::to_string(read.offset) + ")",
                  out);
        return;
    }
    // Nothing was filled or sent to the sink before this point, so a refused file delivers no
    // tags.
    FillLayout(layout, out);
    FillMetadata(metadata, tags, context, out);
}

// IClipwerk's verdict beside the layout, from the inspection of the same look.
void CopyClipwerkVerdict(const ClipwerkWaveInspection& seen, ClipwerkWaveLayoutRecord* out) {
    out->clipwerkAccepted = seen.verdict == CLIPWERK_WAVE_ACCEPTED ? 1 : 0;
    out->clipwerkVerdict = seen.verdict;
    out->clipwerkDetail = seen.detail;
}

// Both readings from one look: the file opened once, its head read once.
HRESULT Probe(const char* path, ClipwerkWaveInspection* inspection, ClipwerkInfoTagSink tags,
              void* context, ClipwerkWaveLayoutRecord* out) {
    server::FileLook look;
    if (!server::OpenLook(path, &look, inspection)) {
        out->openError = inspection->openError;
        return E_FAIL;
    }
    out->opened = 1;
    out->fileSize = look.size();
    ReadLayout(look, tags, context, out);
    // Runs even when ReadLayout refused the file, since the two verdicts are independent. It
    // expects a zero-filled inspection, which both exports pass in.
    server::InspectLook(look, inspection);
    CopyClipwerkVerdict(*inspection, out);
    // S_OK says only that the file could be opened and looked at. Refusals are found in fault and
    // clipwerkVerdict.
    return S_OK;
}

// Fills `whole` through `read`, and hands it over as far as the caller's record reaches.
template <typename Record, typename Read>
HRESULT Filled(Record* out, size_t filled, Read read) {
    // The caller's record stays untouched until the final copy. If memory runs out, the
    // half-filled record is replaced by zeros and the result keeps its initial E_OUTOFMEMORY,
    // though a sink may have received tags by then. The caller must have room for `filled` bytes.
    Record whole{};
    HRESULT result = E_OUTOFMEMORY;
    try {
        result = read(&whole);
    } catch (const std::bad_alloc&) {
        whole = Record{};
    }
    whole.size = static_cast<uint32_t>(filled);
    std::memcpy(out, &whole, filled);
    return result;
}

}  // namespace

// The caller sets out->size beforehand. The sink may be null and runs during the call, before *out
// is filled; context is handed to it unchanged.
extern "C" CLIPWERK_API HRESULT ClipwerkReadWaveLayout(const char* path,
                                                       ClipwerkWaveLayoutRecord* out,
                                                       ClipwerkInfoTagSink tags, void* context) {
    if (path == nullptr || out == nullptr) {
        return E_POINTER;
    }
    // A larger record is accepted, but only the part known here is written, and size is set to
    // that length.
    if (out->size < sizeof(ClipwerkWaveLayoutRecord)) {
        return E_INVALIDARG;
    }
    return Filled(out, sizeof(ClipwerkWaveLayoutRecord), [&](ClipwerkWaveLayoutRecord* whole) {
        // Only the verdict, its detail and the open error reach the caller from this inspection.
        // Whether the name leads to a folder is reported by ClipwerkProbeWave.
        ClipwerkWaveInspection seen{};
        return Probe(path, &seen, tags, context, whole);
    });
}

extern "C" CLIPWERK_API HRESULT ClipwerkProbeWave(const char* path,
                                                  ClipwerkWaveInspection* inspection,
                                                  ClipwerkWaveLayoutRecord* layout,
                                                  ClipwerkInfoTagSink tags, void* context) {
    if (path == nullptr || inspection == nullptr || layout == nullptr) {
        return E_POINTER;
    }
    // Both records must be full-sized, unlike in ClipwerkInspectWave, which also serves shorter
    // ones: the inspection is assigned whole below.
    if (inspection->size < sizeof(ClipwerkWaveInspection) ||
        layout->size < sizeof(ClipwerkWaveLayoutRecord)) {
        return E_INVALIDARG;
    }
    ClipwerkWaveInspection seen{};
    const HRESULT result = Filled(
        layout, sizeof(ClipwerkWaveLayoutRecord),
        [&](ClipwerkWaveLayoutRecord* whole) { return Probe(path, &seen, tags, context, whole); });
    // Probe itself returns only S_OK or E_FAIL, so this result means that Filled caught the
    // exception and cleared the layout. The inspection is cleared to match. After E_FAIL it is
    // kept, as it holds the open error.
    if (result == E_OUTOFMEMORY) {
        seen = ClipwerkWaveInspection{};
    }
    // Set after the possible reset, which would zero it.
    seen.size = sizeof seen;
    *inspection = seen;
    return result;
}
