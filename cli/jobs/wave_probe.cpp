/*
 * Reads a WAVE file through one call of the library and turns the result into a WaveProbe: the
 * numbers, two verdicts in plain words and a second, frame-exact reading of the same file.
 * ProbeWave copies the library's records first, because the wording functions work from the copied
 * probe, then words the verdicts, has JudgeWave settle soundness and last adds what lies behind
 * the RIFF chunk. FramesView and TakeFramesTail can later put the second reading in place of a
 * refused first one. SampleWords and FormatWords only describe a finished layout or probe.
 */
#include "cli/jobs/wave_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/jobs/wave_verdict.h"
#include "cli/system/system.h"
#include "clipwerk/wave_check.h"
#include "clipwerk/wave_layout.h"

namespace clipwerk::cli {

namespace {

// Where the fixed header's fields lie: a RIFF header of 12 bytes, then the fmt chunk's id, size
// and PCM fields.
struct FieldPlace {
    uint64_t offset;
    uint64_t size;
    const char* name;
};

// These places hold only when the format chunk directly follows the 12-byte RIFF header: its size
// is then at 16 and its body begins at 20.
FieldPlace PlaceOf(HeaderField field) {
    switch (field) {
        case HeaderField::kRiffSize:
            return {4, 4, "RIFF size"};
        case HeaderField::kFmtSize:
            return {16, 4, "format chunk's size"};
        case HeaderField::kFormatTag:
            return {20, 2, "format tag"};
        case HeaderField::kChannels:
            return {22, 2, "channel count"};
        case HeaderField::kSampleRate:
            return {24, 4, "sample rate"};
        case HeaderField::kByteRate:
            return {28, 4, "byte rate"};
        case HeaderField::kBlockAlign:
            return {32, 2, "block align"};
        case HeaderField::kBitsPerSample:
            return {34, 2, "bits per sample"};
    }
    return {0, 0, ""};
}

// Kept in rising offset, so that PartFormatReason names the first field the file breaks off in.
constexpr HeaderField kFmtFields[] = {HeaderField::kFormatTag,  HeaderField::kChannels,
                                      HeaderField::kSampleRate, HeaderField::kByteRate,
                                      HeaderField::kBlockAlign, HeaderField::kBitsPerSample};

constexpr uint64_t kRiffHeaderEnd = 12;  // "RIFF", its size, "WAVE"
constexpr uint16_t kPcmTag = 1;
constexpr uint16_t kExtensibleTag = 0xFFFE;

// A GUID in its usual text form, 00000001-0000-0010-8000-00AA00389B71.
std::string GuidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

// The name of a format tag's samples, or nothing for a tag this command does not know.
const char* KindName(uint16_t tag) {
    // Unknown tags give a null pointer, which callers must test before they build a std::string
    // from it.
    switch (tag) {
        case 1:
            return "PCM";
        case 3:
            return "IEEE float";
        case 6:
            return "A-law";
        case 7:
            return "mu-law";
        case 0x11:
            return "IMA ADPCM";
        case 0x55:
            return "MP3";
        default:
            return nullptr;
    }
}

// "format tag 3", "format tag 0xFFFE": the small tags as they are written, the others in hex.
std::string TagWords(uint16_t tag) {
    if (tag < 10) {
        return "format tag " + std::to_string(tag);
    }
    char text[32];
    std::snprintf(text, sizeof text, "format tag 0x%04X", tag);
    return text;
}

std::string BitsWords(uint16_t bits) {
    return bits == 0 ? "0 bits per sample" : std::to_string(bits) + "-bit";
}

bool IsExtensible(const WaveProbe& probe) { return probe.formatTag == kExtensibleTag; }

// The format tag of the samples: the header's own, or the one its extensible form names.
bool SampleTag(const WaveProbe& probe, uint16_t* tag) {
    // The result says whether `tag` may be used. For an extensible header it is written even when
    // the extension was not read or its GUID names no tag, so callers test the result first.
    if (!IsExtensible(probe)) {
        *tag = probe.formatTag;
        return true;
    }
    *tag = probe.extension.subFormatTag;
    return probe.extension.read && probe.extension.tagged;
}

const char* const kExtensibleWords = "a WAVE_FORMAT_EXTENSIBLE header (format tag 0xFFFE)";
const char* const kRule = "only 16-bit PCM with 1 or 2 channels is accepted";
const char* const kPlainRule = ", in a plain PCM header (format tag 1)";

std::string EndsWords(const WaveProbe& probe) {
    return "the file ends at byte " + std::to_string(probe.fileSize);
}

// A file too short for the field that the reading stopped at holds zeros there that are no
// part of it: its words say where it ends instead.
std::string TooShortWords(const WaveProbe& probe) {
    if (probe.fileSize == 0) {
        return "the file is empty";
    }
    return "not a WAVE file: it holds only " + std::to_string(probe.fileSize) +
           (probe.fileSize == 1 ? " byte" : " bytes") + ", too few for a RIFF header";
}

std::string NotRiffWords(const WaveProbe& probe) {
    // The three cases must keep this order: a file shorter than the id, an id that was not read
    // though the file is long enough, and an id that can be quoted. HeadId leaves `riffId` empty
    // when fewer than 4 bytes were read, so only the last may quote it.
    if (probe.fileSize < 4) {
        return TooShortWords(probe);
    }
    if (probe.headBytes < 4) {
        return "not a WAVE file: it does not begin with \"RIFF\"";
    }
    const std::string& first = probe.riffId;
    std::string words = "not a WAVE file: it begins with " + QuotedBytes(first) + ", not \"RIFF\"";
    if (first == "RF64") {
        words += " (RF64, the form of WAVE beyond 4 GiB, is not accepted)";
    } else if (first == "RIFX") {
        words += " (RIFX, RIFF with big-endian numbers, is not accepted)";
    }
    return words;
}

std::string NotWaveWords(const WaveProbe& probe) {
    if (probe.fileSize < kRiffHeaderEnd) {
        return "not a WAVE file: " + EndsWords(probe) + ", before its RIFF form type";
    }
    if (probe.headBytes < kRiffHeaderEnd) {
        return "not a WAVE file: a RIFF file of another kind";
    }
    return "not a WAVE file: a RIFF file of the form " + QuotedBytes(probe.formType) +
           ", not \"WAVE\"";
}

std::string NotFmtWords(const WaveProbe& probe) {
    // The first chunk's id takes bytes 12 to 15, so 16 bytes are needed to quote it.
    if (probe.fileSize < kRiffHeaderEnd + 4) {
        return EndsWords(probe) + ", before its format chunk \"fmt \"";
    }
    if (probe.headBytes < kRiffHeaderEnd + 4) {
        return "its first chunk is not the format chunk \"fmt \"";
    }
    return "its first chunk is " + QuotedBytes(probe.firstChunkId) +
           ", not the format chunk \"fmt \", which must come first";
}

// The announced length is the RIFF size plus the 8 bytes of id and size: 36 means 44 bytes. The
// sum is made in 64 bits, so that 0xFFFFFFFF gives 4294967303 and does not wrap to 7.
std::string LengthWords(const WaveProbe& probe) {
    return "its length (" + std::to_string(probe.fileSize) +
           " bytes) does not match its RIFF header, which announces " +
           std::to_string(uint64_t{probe.riffSize} + 8) + " bytes";
}

// The samples' kind and size and the channels, as the fmt chunk says: "24-bit PCM, stereo, in
// a WAVE_FORMAT_EXTENSIBLE header (format tag 0xFFFE)", "IEEE float (format tag 3), 32-bit,
// mono".
std::string FoundWords(const WaveProbe& probe) {
    const std::string bits = BitsWords(probe.bitsPerSample);
    const std::string channels = ChannelWords(probe.channels);
    const std::string header = IsExtensible(probe) ? std::string(", in ") + kExtensibleWords : "";
    uint16_t tag = 0;
    // Without a usable tag there are two causes: an extension that was not read, so there is no
    // GUID to show, and a GUID that names no tag, which is shown whole.
    if (!SampleTag(probe, &tag)) {
        if (!probe.extension.read) {
            return bits + ", " + channels + ", in " + kExtensibleWords +
                   " that is too short to name its sub-format";
        }
        return "in an unknown format (sub-format " + probe.extension.subFormat + "), " + bits +
               ", " + channels + header;
    }
    if (tag == kPcmTag) {
        std::string valid;
        // Valid bits are mentioned only when given and different: 24 valid of 32 reads "32-bit PCM
        // (24 valid bits)".
        if (IsExtensible(probe) && probe.extension.validBits != 0 &&
            probe.extension.validBits != probe.bitsPerSample) {
            valid = " (" + std::to_string(probe.extension.validBits) + " valid bits)";
        }
        return bits + " PCM" + valid + ", " + channels + header;
    }
    const char* kind = KindName(tag);
    // A plain header shows a known kind's tag in brackets; an extensible one leaves it out, since
    // `header` already names the header's own tag, and only an unknown sub-format's tag is spelled
    // out.
    const std::string named =
        IsExtensible(probe)
            ? (kind != nullptr ? std::string(kind) : "in an unknown format (" + TagWords(tag) + ")")
            : (kind != nullptr ? std::string(kind) + " (" + TagWords(tag) + ")"
                               : "in an unknown format (" + TagWords(tag) + ")");
    return named + ", " + bits + ", " + channels + header;
}

// Why a format chunk that the file holds whole is refused, naming all it found. The library
// stops at the first field that it refuses; the rest of the chunk was read here.
std::string FormatReason(const WaveProbe& probe) {
    uint16_t tag = 0;
    const bool pcm = SampleTag(probe, &tag) && tag == kPcmTag;
    const bool sixteen = pcm && probe.bitsPerSample == 16;
    const bool channelsOk = probe.channels == 1 || probe.channels == 2;
    const std::string plain = IsExtensible(probe) ? kPlainRule : "";
    // The checks go from kind and sample size to channels, header form and block align. A 24-bit
    // stereo file gives "not a 16-bit PCM file: its samples are 24-bit PCM, stereo" and then the
    // rule.
    if (!sixteen) {
        return std::string("not a 16-bit PCM file: ") + (pcm ? "its samples are " : "it is ") +
               FoundWords(probe) + "; " + kRule + plain;
    }
    if (!channelsOk) {
        return "not accepted: it is 16-bit PCM with " + ChannelWords(probe.channels) +
               (IsExtensible(probe) ? std::string(", in ") + kExtensibleWords : "") + "; " + kRule +
               plain;
    }
    const bool alignOk = probe.blockAlign == 2 || probe.blockAlign == 4;
    const std::string align = "its block align is " + std::to_string(probe.blockAlign) +
                              " bytes; only a block align of 2 or 4 is accepted";
    if (IsExtensible(probe)) {
        return "not accepted: it is " + FoundWords(probe) +
               "; that form of header is not accepted, only the plain PCM one (format tag 1)" +
               (alignOk ? "" : "; besides, " + align);
    }
    // By now the kind, sample size, channels and header form have passed, which leaves the block
    // align as the reason.
    return "not accepted: it is 16-bit PCM, " + ChannelWords(probe.channels) + ", but " + align;
}

// As FormatReason, for a format chunk whose fields were not all read: a file that ends inside
// it, or whose rest could not be read, where only the value the reading refused is known.
std::string PartFormatReason(const WaveProbe& probe, int verdict, int detail) {
    // A field counts as cut off only when the file itself ends before the field does. A file of 30
    // bytes has its sample rate (24 to 27) but not its whole byte rate (28 to 31), so the byte
    // rate is named; a longer file that could not be read falls to the verdict below.
    for (const HeaderField field : kFmtFields) {
        if (!probe.Has(field) && probe.fileSize < PlaceOf(field).offset + PlaceOf(field).size) {
            return EndsWords(probe) + ", inside its format chunk, before its " +
                   PlaceOf(field).name + " is complete";
        }
    }
    const std::string notPcm = "not a 16-bit PCM file: ";
    switch (verdict) {
        case CLIPWERK_WAVE_FORMAT_TAG:
            return notPcm + "its " + TagWords(probe.formatTag) + " is not PCM's (1)";
        case CLIPWERK_WAVE_CHANNELS:
            return "not accepted: it has " + ChannelWords(detail) + "; " + kRule;
        case CLIPWERK_WAVE_BLOCK_ALIGN:
            return "not accepted: its block align is " + std::to_string(detail) +
                   " bytes; only a block align of 2 or 4 is accepted";
        // The remaining verdict that ReasonWords sends here is the one on bits per sample, so
        // `detail` is read as a bit count.
        default:
            return notPcm + "its samples are " + BitsWords(static_cast<uint16_t>(detail));
    }
}

// Where the chunk behind the last one met begins: behind an odd-sized chunk, its pad byte.
uint64_t NextChunk(const ChunkSeen& last) { return last.offset + 8 + last.size + last.size % 2; }

std::string NoDataWords(const WaveProbe& probe) {
    const std::string& cutId = probe.cutChunkId;
    if (probe.chunkCount == 0) {
        return "it has no data chunk";
    }
    const ChunkSeen& last = probe.lastChunk;
    const uint64_t end = last.offset + 8 + last.size;
    // The pad byte is not counted here: a chunk of 5 bytes at 36 ends at 49, and a file of 49
    // bytes is not told that the chunk runs past its end.
    if (end > probe.fileSize) {
        return "its \"" + last.id + "\" chunk at byte " + std::to_string(last.offset) +
               " runs past the end of the file";
    }
    const uint64_t next = NextChunk(last);
    // Bytes beyond the next chunk's start, yet no data chunk found, are taken as a header cut
    // short. Its id is quoted only when `cutChunkId` holds one.
    if (probe.fileSize > next) {
        if (!cutId.empty()) {
            return EndsWords(probe) + ", inside the header of its " + QuotedBytes(cutId) +
                   " chunk at byte " + std::to_string(next);
        }
        return "it has no data chunk: " + EndsWords(probe) +
               ", inside the header of the chunk at byte " + std::to_string(next);
    }
    return "it has no data chunk: " + EndsWords(probe) + ", after its " + QuotedBytes(last.id) +
           " chunk";
}

// The library's verdict in plain words; `verdict` is the reading's, `detail` its value.
std::string ReasonWords(const WaveProbe& probe, int verdict, int detail) {
    // ProbeWave calls this twice, for the layout verdict and for the file's own, so the probe's
    // fields must be copied before. An accepted verdict gives empty text.
    switch (verdict) {
        case CLIPWERK_WAVE_ACCEPTED:
            return "";
        case CLIPWERK_WAVE_NOT_RIFF:
            return NotRiffWords(probe);
        case CLIPWERK_WAVE_FILE_SIZE:
            // The RIFF size field ends at byte 8; a shorter file announces no length to compare.
            return probe.fileSize < 8 ? TooShortWords(probe) : LengthWords(probe);
        case CLIPWERK_WAVE_NOT_WAVE:
            return NotWaveWords(probe);
        case CLIPWERK_WAVE_NOT_FMT:
            return NotFmtWords(probe);
        case CLIPWERK_WAVE_FORMAT_TAG:
        case CLIPWERK_WAVE_CHANNELS:
        case CLIPWERK_WAVE_BLOCK_ALIGN:
        case CLIPWERK_WAVE_BITS_PER_SAMPLE:
            // Bits per sample end at byte 36, last of the fixed fields, so having them means
            // having all the others too.
            return probe.Has(HeaderField::kBitsPerSample)
                       ? FormatReason(probe)
                       : PartFormatReason(probe, verdict, detail);
        case CLIPWERK_WAVE_NO_DATA:
            return NoDataWords(probe);
        case CLIPWERK_WAVE_CHUNK_TOO_LARGE:
            // `detail` is signed; the cast brings back sizes from 2 GiB up, so that -16 reads
            // 4294967280.
            return "a chunk declares " + std::to_string(static_cast<uint32_t>(detail)) +
                   " bytes, more than a WAVE file can hold";
        case CLIPWERK_WAVE_READ_FAILED:
            return "cannot read it: " + sys::ErrorText(detail);
        default:
            return "cannot read it";
    }
}

// What the jobs' refusal of a file for its length adds when the length is wrong only for what
// follows its RIFF chunk, so that the refusal points the way out.
std::string AfterRiffWords(const WaveProbe& probe) {
    const std::string after = std::to_string(probe.BytesAfterRiff());
    // ProbeWave adds this text only to a refused probe. Only stray bytes with no tag after them
    // get the pointer to `repair`.
    switch (JudgeAfterRiff(probe)) {
        case AfterRiff::kTag:
            return ": the 128 bytes behind its RIFF chunk are an ID3v1 tag";
        case AfterRiff::kStray:
            return ": the " + after +
                   " bytes behind its RIFF chunk are no part of its audio; 'clipwerk repair' "
                   "cuts them";
        case AfterRiff::kStrayBeforeTag:
            return ": the " + after +
                   " bytes behind its RIFF chunk are no part of its audio, the last 128 of them "
                   "an ID3v1 tag";
        case AfterRiff::kNothing:
            break;
    }
    return "";
}

void CopyLayout(const ClipwerkWaveInspection& seen, WaveProbe* probe) {
    probe->fileSize = seen.fileSize;
    probe->riffSize = seen.riffSize;
    probe->formatTag = seen.formatTag;
    probe->channels = seen.channels;
    probe->sampleRate = seen.sampleRate;
    probe->avgBytesPerSec = seen.avgBytesPerSec;
    probe->blockAlign = seen.blockAlign;
    probe->bitsPerSample = seen.bitsPerSample;
    probe->fmtSize = seen.fmtSize;
    probe->dataSize = seen.dataSize;
    probe->dataPos = seen.dataPos;
    probe->chunkCount = seen.chunkCount;
    // Both limits are needed, as `chunkCount` may count more chunks than the array holds. The full
    // count is kept, and `lastChunk` comes separately, so NoDataWords does not depend on the list.
    for (uint32_t i = 0; i < seen.chunkCount && i < CLIPWERK_INSPECT_MAX_CHUNKS; ++i) {
        const ClipwerkWaveChunk& chunk = seen.chunks[i];
        probe->chunks.push_back({std::string(chunk.id, 4), chunk.offset, chunk.size});
    }
    const ClipwerkWaveChunk& last = seen.lastChunk;
    probe->lastChunk = {std::string(last.id, 4), last.offset, last.size};
    probe->chunksBehindEnd = seen.chunksBehindEnd;
    probe->id3v1Tag = seen.id3v1Tag != 0;
    probe->riffEnd = seen.riffEnd;
}

// The ids of a file's first bytes, as far as they were read.
std::string HeadId(const char (&id)[4], uint32_t headBytes, uint32_t at) {
    // With 10 bytes read the RIFF id at 0 is known, but the form type at 8 is not, since it needs
    // 12.
    return headBytes >= at + 4 ? std::string(id, 4) : std::string();
}

// An id of four bytes that is all zeros when there is none.
std::string IdOrNone(const char (&id)[4]) {
    return std::all_of(id, id + 4, [](char c) { return c == 0; }) ? std::string()
                                                                  : std::string(id, 4);
}

void CopyFormat(const ClipwerkWaveInspection& seen, WaveProbe* probe) {
    probe->fieldsEnd = seen.fieldsEnd;
    probe->headBytes = seen.headBytes;
    probe->riffId = HeadId(seen.riffId, seen.headBytes, 0);
    probe->formType = HeadId(seen.formType, seen.headBytes, 8);
    probe->firstChunkId = HeadId(seen.firstChunkId, seen.headBytes, 12);
    FormatExtension& extension = probe->extension;
    extension.read = seen.extensionRead != 0;
    if (extension.read) {
        extension.validBits = seen.validBitsPerSample;
        extension.channelMask = seen.channelMask;
        extension.subFormat = GuidText(seen.subFormat);
        extension.tagged = seen.subFormatTagged != 0;
        extension.subFormatTag = seen.subFormatTag;
    }
    probe->cutChunkId = IdOrNone(seen.cutChunkId);
}

void CopyTail(const ClipwerkWaveInspection& seen, WaveProbe* probe) {
    RepairTail& tail = probe->tail;
    tail.readFailed = seen.tailReadFailed != 0;
    tail.tail = seen.tailEnd;
    tail.chunksStart = seen.tailChunksAt;
    tail.chunks = seen.tailChunks;
    tail.brokenId = IdOrNone(seen.brokenChunk.id);
    tail.brokenAt = seen.brokenChunk.offset;
    probe->chunkAfterRiff = IdOrNone(seen.chunkAfterRiff);
}

const char* ContainerName(int32_t container) {
    switch (container) {
        case CLIPWERK_CONTAINER_RF64:
            return "RF64";
        case CLIPWERK_CONTAINER_BW64:
            return "BW64";
        default:
            return "RIFF";
    }
}

// Called back by ClipwerkProbeWave with the FramesLayout that ProbeWave passed as context; the
// cast relies on that type. Id and value are copied by length, so neither needs a closing zero.
void CLIPWERK_CALL KeepTag(void* context, const char* id, const char* value, uint32_t bytes) {
    static_cast<FramesLayout*>(context)->infoTags.emplace_back(std::string(id, 4),
                                                               std::string(value, bytes));
}

void CopyFramesFormat(const ClipwerkWaveLayoutRecord& seen, FramesLayout* layout) {
    layout->container = ContainerName(seen.container);
    layout->formatTag = seen.formatTag;
    layout->subFormatTag = seen.subFormatTag;
    layout->isFloat = seen.isFloat != 0;
    layout->bitsPerSample = seen.bitsPerSample;
    layout->validBits = seen.validBits;
    layout->channels = seen.channels;
    layout->blockAlign = seen.blockAlign;
    layout->channelMask = seen.channelMask;
    layout->sampleRate = seen.sampleRate;
    layout->byteRate = seen.byteRate;
    layout->frames = seen.frames;
    layout->dataOffset = seen.dataOffset;
    layout->dataSize = seen.dataSize;
    layout->riffEnd = seen.riffEnd;
    layout->sampleCount = seen.sampleCount;
}

void CopyFramesMetadata(const ClipwerkWaveLayoutRecord& seen, FramesLayout* layout) {
    layout->hasBext = seen.hasBext != 0;
    layout->hasTimeReference = seen.hasTimeReference != 0;
    layout->timeReference = seen.timeReference;
    layout->hasIxml = seen.hasIxml != 0;
    layout->ixmlBytes = seen.ixmlBytes;
    layout->hasListInfo = seen.hasListInfo != 0;
    layout->cuePoints = seen.cuePointCount;
    layout->cueLabels = seen.cueLabelCount;
    const uint32_t kept = std::min<uint32_t>(seen.chunkCount, CLIPWERK_LAYOUT_MAX_CHUNKS);
    for (uint32_t i = 0; i < kept; ++i) {
        const ClipwerkLayoutChunk& chunk = seen.chunks[i];
        layout->chunks.push_back({std::string(chunk.id, 4), chunk.offset, chunk.size});
    }
    layout->chunkCount = seen.chunkCount;
    layout->bytesAfterRiff = seen.bytesAfterRiff;
    layout->id3v1Tag = seen.id3v1Tag != 0;
}

// The frame-exact interface's reading, from the record the same look filled.
FramesLayout FramesLayoutOf(const ClipwerkWaveLayoutRecord& seen, FramesLayout layout) {
    // `layout` comes in with the tags KeepTag gathered during the look; they are kept for an
    // accepted file and cleared for a refused one, whose format and metadata stay at their
    // defaults.
    layout.read = true;
    layout.accepted = seen.fault == CLIPWERK_LAYOUT_ACCEPTED;
    layout.reason = seen.reason;
    layout.clipwerkAccepted = seen.clipwerkAccepted != 0;
    if (layout.accepted) {
        CopyFramesFormat(seen, &layout);
        CopyFramesMetadata(seen, &layout);
    } else {
        layout.infoTags.clear();
    }
    return layout;
}

}  // namespace

bool WaveProbe::Has(HeaderField field) const {
    const FieldPlace place = PlaceOf(field);
    // `fieldsEnd` is where the fields that were read end: at 34 the block align (32, 33) is there,
    // the bits per sample (34, 35) are not.
    return place.offset + place.size <= fieldsEnd;
}

uint64_t WaveProbe::AudioPresent() const {
    // The lesser of what the header claims and what the file has: a data size of 1000 at 44 in a
    // file of 544 bytes gives 500.
    const uint64_t behind = BytesBehindData();
    return behind < dataSize ? behind : dataSize;
}

uint64_t WaveProbe::BytesBehindData() const {
    // A `dataPos` of 0 means that no data chunk was found. The second test keeps the unsigned
    // difference from wrapping when the file ends before the audio.
    return dataPos != 0 && fileSize > dataPos ? fileSize - dataPos : 0;
}

WaveProbe FramesView(WaveProbe probe) {
    const FramesLayout& layout = probe.layout;
    // Stray bytes behind the RIFF chunk are what a killed job leaves: they stay refused, for
    // `repair` to cut; an ID3v1 tag alone belongs there.
    const bool cleanEnd =
        layout.bytesAfterRiff == 0 || (layout.id3v1Tag && layout.bytesAfterRiff == 128);
    // A probe already accepted is returned as it is, so this reading only ever helps a refused
    // file, and only when the library took its layout and nothing stray follows.
    if (probe.accepted || !probe.opened || !layout.read || !layout.accepted || !cleanEnd) {
        return probe;
    }
    // Both verdicts and the audio's numbers change together, so that they describe one reading.
    // The rest, such as `riffId`, `chunks` and `tail`, stays as the first reading left it.
    probe.accepted = true;
    probe.reason.clear();
    probe.sound = true;
    probe.soundReason.clear();
    probe.layoutIntact = true;
    probe.layoutReason.clear();
    probe.formatTag = layout.formatTag;
    probe.channels = layout.channels;
    probe.sampleRate = layout.sampleRate;
    probe.avgBytesPerSec = layout.byteRate;
    probe.blockAlign = layout.blockAlign;
    probe.bitsPerSample = layout.bitsPerSample;
    probe.dataSize = layout.dataSize;
    probe.dataPos = layout.dataOffset;
    probe.riffEnd = layout.riffEnd;
    // An in-place job would cut or write over what follows the audio: it is seen as this reader
    // walked it, so that the job refuses to drop it unasked.
    TakeFramesTail(&probe);
    return probe;
}

void TakeFramesTail(WaveProbe* probe) {
    // Starts behind the pad byte, so that a file with no later chunk gives no chunk bytes in
    // ChunksBehindAudio.
    uint64_t end = probe->AudioEnd() + probe->dataSize % 2;
    for (const LayoutChunkSeen& chunk : probe->layout.chunks) {
        if (chunk.offset >= probe->AudioEnd()) {
            // With an even data size and the audio's end at 1044, a LIST of 26 bytes there gives
            // 1044 + 8 + 26 = 1078, which ChunksBehindAudio reports as 34 bytes. Taking the
            // maximum makes the chunks' order irrelevant.
            end = std::max(end, chunk.offset + 8 + chunk.size + chunk.size % 2);
        }
    }
    // A last chunk whose pad byte was left out would reach one byte too far, so the RIFF end is
    // the limit.
    probe->chunksBehindEnd = std::min(end, probe->riffEnd);
    probe->id3v1Tag = probe->layout.id3v1Tag;
}

// The library's look refuses a file that a job is writing as busy (it would read as damaged),
// in this process or another, as it is opened: no look of its own is needed first.
WaveProbe ProbeIdleWave(const std::string& path) { return ProbeWave(path); }

WaveProbe ProbeWave(const std::string& path) {
    WaveProbe probe;
    ClipwerkWaveInspection seen{};
    seen.size = sizeof seen;
    ClipwerkWaveLayoutRecord layout{};
    layout.size = sizeof layout;
    FramesLayout tags;
    // One call fills both records and calls KeepTag for the tags, so both readings come from the
    // same look at the file.
    const HRESULT result = ClipwerkProbeWave(path.c_str(), &seen, &layout, KeepTag, &tags);
    if (FAILED(result)) {
        // The system's code is used only when the file did not open and a code was given; any
        // other failure is shown as lack of memory. The folder and not-regular tests come after
        // and override it, the latter last.
        probe.openError =
            seen.opened == 0 && seen.openError != 0 ? seen.openError : sys::kNoMemoryCode;
        if (seen.openFolder != 0) {
            probe.openError = sys::kFolderCode;
        }
        // The library refuses to open a FIFO or a device as a file, in the system's words.
        if (sys::IsNotRegular(path)) {
            probe.openError = sys::kNotRegularCode;
        }
        return probe;
    }
    probe.opened = true;
    // From here the order counts: the copies must be done before ReasonWords and JudgeWave, which
    // work from the probe.
    probe.layout = FramesLayoutOf(layout, std::move(tags));
    CopyLayout(seen, &probe);
    CopyFormat(seen, &probe);
    CopyTail(seen, &probe);
    probe.accepted = seen.verdict == CLIPWERK_WAVE_ACCEPTED;
    probe.layoutIntact = seen.layoutVerdict == CLIPWERK_WAVE_ACCEPTED;
    probe.layoutReason = ReasonWords(probe, seen.layoutVerdict, seen.layoutDetail);
    probe.reason = ReasonWords(probe, seen.verdict, seen.detail);
    // A header that does not read right even as its length announces is refused for that first;
    // its length is wrong besides.
    if (seen.verdict == CLIPWERK_WAVE_FILE_SIZE && !probe.layoutIntact && probe.fileSize >= 8) {
        // Below 8 bytes the length reason already says that the file is too short, so nothing is
        // put before it. `layoutReason` is worded first because it is joined in here.
        probe.reason = probe.layoutReason + "; besides, " + probe.reason;
    }
    const WaveVerdict verdict = JudgeWave(probe);
    probe.sound = verdict.sound;
    probe.soundReason = verdict.reason;
    // Added last, after JudgeWave has seen the probe, so that its verdict is formed without this
    // text.
    if (!probe.accepted) {
        probe.reason += AfterRiffWords(probe);
    }
    return probe;
}

std::string SampleWords(const FramesLayout& layout) {
    // A 24-bit stereo layout at 48000 Hz reads "24-bit integer, stereo, 48000 Hz, block align 6,
    // 288000 bytes/s".
    std::string text = std::to_string(layout.bitsPerSample) + "-bit " +
                       (layout.isFloat ? "IEEE float" : "integer");
    if (layout.validBits != 0 && layout.validBits != layout.bitsPerSample) {
        text += " (" + std::to_string(layout.validBits) + " valid bits)";
    }
    text += ", " + ChannelWords(layout.channels) + ", " + std::to_string(layout.sampleRate) +
            " Hz, block align " + std::to_string(layout.blockAlign) + ", " +
            std::to_string(layout.byteRate) + " bytes/s";
    if (layout.formatTag == kExtensibleTag) {
        char mask[32];
        std::snprintf(mask, sizeof mask, ", channel mask 0x%08X",
                      static_cast<unsigned>(layout.channelMask));
        text += mask;
    }
    return text;
}

std::string ChannelWords(int channels) {
    if (channels == 1) {
        return "mono";
    }
    if (channels == 2) {
        return "stereo";
    }
    return std::to_string(channels) + " channels";
}

std::string QuotedBytes(const std::string& bytes) {
    std::string text = "\"";
    for (const char c : bytes) {
        // Without the unsigned value a byte from 0x80 up could be negative and print as eight hex
        // digits. Quote and backslash are escaped too, so the text can be read only one way: a
        // zero byte shows as \x00.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

std::string FormatWords(const WaveProbe& probe) {
    // Each part is added only when its field was read, so a header cut short gives a shorter text:
    // with `fieldsEnd` at 28 a plain stereo file reads "PCM (format tag 1), stereo, 44100 Hz".
    // Without even the tag there is nothing to say.
    if (!probe.Has(HeaderField::kFormatTag)) {
        return "";
    }
    const uint16_t tag = probe.formatTag;
    std::string text;
    if (tag == kExtensibleTag) {
        text = "WAVE_FORMAT_EXTENSIBLE (" + TagWords(tag) + ")";
        const FormatExtension& extension = probe.extension;
        // Three outcomes: a tag gives the kind or the tag's number, a GUID without a tag is shown
        // whole, and an extension that was not read adds nothing.
        if (extension.read && extension.tagged) {
            const char* kind = KindName(extension.subFormatTag);
            text += " of " + (kind != nullptr ? std::string(kind)
                                              : "sub-format " + TagWords(extension.subFormatTag));
        } else if (extension.read) {
            text += " of sub-format " + extension.subFormat;
        }
    } else {
        const char* kind = KindName(tag);
        text = kind != nullptr ? std::string(kind) + " (" + TagWords(tag) + ")" : TagWords(tag);
    }
    if (probe.Has(HeaderField::kBitsPerSample)) {
        text += ", " + BitsWords(probe.bitsPerSample);
        if (probe.extension.read && probe.extension.validBits != 0 &&
            probe.extension.validBits != probe.bitsPerSample) {
            text += " (" + std::to_string(probe.extension.validBits) + " valid bits)";
        }
    }
    if (probe.Has(HeaderField::kChannels)) {
        text += ", " + ChannelWords(probe.channels);
    }
    if (probe.Has(HeaderField::kSampleRate)) {
        text += ", " + std::to_string(probe.sampleRate) + " Hz";
    }
    if (probe.Has(HeaderField::kBlockAlign)) {
        text += ", block align " + std::to_string(probe.blockAlign);
    }
    if (probe.Has(HeaderField::kByteRate)) {
        text += ", " + std::to_string(probe.avgBytesPerSec) + " bytes/s";
    }
    return text;
}

}  // namespace clipwerk::cli
