// A WAVE file as the library reads it (ClipwerkProbeWave: IClipwerk's check and the frame-exact
// layout from one open of the file), for `info`, `repair` and for explaining why the library
// refused one: the header fields, the chunks met on the way to the audio and what lies behind
// it, the library's verdict as a reason in plain words, and whether the file holds what its
// header says. Nothing here reads the file itself.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace clipwerk::cli {

struct ChunkSeen {
    std::string id;
    uint64_t offset = 0;  // of the chunk's id
    uint32_t size = 0;    // as its size field declares
};

struct LayoutChunkSeen {
    std::string id;
    uint64_t offset = 0;  // of the chunk's id
    uint64_t size = 0;    // of its body, 64-bit in an RF64 file
};

// The fields of a WAVE file's fixed header that `info` shows, by where they lie in the file.
enum class HeaderField {
    kRiffSize,
    kFmtSize,
    kFormatTag,
    kChannels,
    kSampleRate,
    kByteRate,
    kBlockAlign,
    kBitsPerSample,
};

// What a WAVE_FORMAT_EXTENSIBLE fmt chunk (format tag 0xFFFE) adds behind its PCM fields: the
// library reads it only for such a file, and only when its fmt chunk and the file hold all of it.
struct FormatExtension {
    bool read = false;
    uint16_t validBits = 0;    // of every sample's bits, those that carry sound
    uint32_t channelMask = 0;  // the speaker of each channel
    std::string subFormat;     // the GUID, as text
    // Whether the GUID is an ordinary format tag in the frame that the extensible form keeps for
    // them, and which (1: PCM, 3: IEEE float, ...).
    bool tagged = false;
    uint16_t subFormatTag = 0;
};

// What ends a file whose layout reads right, so that `repair` never counts a tag or a chunk as
// audio: an ID3v1 tag in the last 128 bytes, and whole chunks (a LIST of tags, an "id3 " chunk)
// that run from the end of the audio to the end of the file, or to the tag.
struct RepairTail {
    bool readFailed = false;
    uint64_t tail = 0;         // where the RIFF chunk is to end: the file's end or the tag's start
    uint64_t chunksStart = 0;  // where whole chunks begin that run exactly to `tail`, else `tail`
    uint64_t chunks = 0;       // how many of them follow one another from there
    // A known chunk right behind the audio that the data size counts, whose chunks do not run
    // to `tail` (the file was cut inside them): its id and offset. Empty when there is none.
    std::string brokenId;
    uint64_t brokenAt = 0;
};

// The frame-exact interface's reading of the file (ClipwerkReadWaveLayout): any PCM layout, RF64
// and BW64, and the descriptive chunks. Its fields are those of an accepted layout.
struct FramesLayout {
    bool read = false;  // the library could read the file at all
    bool accepted = false;
    std::string reason;     // why the layout is refused, in plain words
    std::string container;  // "RIFF", "RF64" or "BW64"
    uint16_t formatTag = 0;
    uint16_t subFormatTag = 0;  // the extensible form's subformat (1 PCM, 3 float); else 0
    bool isFloat = false;
    uint16_t bitsPerSample = 0;
    uint16_t validBits = 0;  // the extensible form's; 0 for a plain header
    uint16_t channels = 0;
    uint16_t blockAlign = 0;
    uint32_t channelMask = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint64_t frames = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    uint64_t riffEnd = 0;
    uint64_t sampleCount = 0;  // the ds64 chunk's
    bool hasBext = false;
    bool hasTimeReference = false;
    uint64_t timeReference = 0;  // in frames since midnight
    bool hasIxml = false;
    uint32_t ixmlBytes = 0;
    bool hasListInfo = false;
    std::vector<std::pair<std::string, std::string>> infoTags;  // id, text
    uint32_t cuePoints = 0;
    uint32_t cueLabels = 0;
    std::vector<LayoutChunkSeen> chunks;  // every chunk but fmt and data, up to the library's limit
    uint32_t chunkCount = 0;
    uint64_t bytesAfterRiff = 0;
    bool id3v1Tag = false;
    // IClipwerk's own check of the file (the same as WaveProbe::accepted).
    bool clipwerkAccepted = false;

    double Seconds() const { return sampleRate == 0 ? 0 : double(frames) / sampleRate; }
};

struct WaveProbe {
    bool opened = false;
    int openError = 0;  // the system's code of a failed open (see sys::CauseOf)
    // The library's verdict: whether its jobs take the file, and why not.
    bool accepted = false;
    std::string reason;  // why it is not accepted, in plain words
    // The verdict that `info` shows and `repair` goes by: whether the file holds what its
    // header says (see wave_verdict.h), and why not.
    bool sound = false;
    std::string soundReason;
    // Whether the header reads right once its length test is left out, and why not; the
    // layout fields below come from that reading when only the length is wrong.
    bool layoutIntact = false;
    std::string layoutReason;
    uint64_t fileSize = 0;
    uint32_t riffSize = 0;
    uint64_t riffEnd = 0;  // where the RIFF chunk ends, as its size says
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t fmtSize = 0;
    FormatExtension extension;
    // The fixed header's fields lie before this offset, as far as they were read: the library's
    // reading stops at the field it refuses, and the rest of a refused format chunk is read here,
    // so that what the header has is shown and nothing else. A field that is not read holds 0.
    uint64_t fieldsEnd = 0;
    uint64_t dataSize = 0;  // 64-bit for a layout only the frame-exact interface takes
    uint64_t dataPos = 0;
    std::vector<ChunkSeen> chunks;  // the first of them, up to the library's limit
    uint32_t chunkCount = 0;        // every chunk met
    ChunkSeen lastChunk;            // the last chunk met, kept or not
    // Where the whole chunks behind the audio end inside the RIFF chunk (0: not walked).
    uint64_t chunksBehindEnd = 0;
    bool id3v1Tag = false;  // the file ends in a 128-byte ID3v1 tag
    // The file's first bytes where "RIFF", its form "WAVE" and the "fmt " chunk's id belong, as
    // far as they were read (headBytes of its first 60).
    std::string riffId;
    std::string formType;
    std::string firstChunkId;
    uint32_t headBytes = 0;
    std::string cutChunkId;  // a chunk whose header the file ends in, when it holds the id
    RepairTail tail;         // what ends the file, for a layout that reads right
    // A known chunk at the end of the RIFF chunk from which whole chunks run to the file's end.
    std::string chunkAfterRiff;
    FramesLayout layout;  // what the frame-exact interface makes of the file

    // Whether the field was read: the file holds it whole and the reading reached it.
    bool Has(HeaderField field) const;
    // Whether the data chunk's header was read (its size and where its audio begins).
    bool HasData() const { return dataPos != 0; }
    uint32_t FrameBytes() const { return (bitsPerSample / 8u) * channels; }
    uint64_t Frames() const { return FrameBytes() == 0 ? 0 : dataSize / FrameBytes(); }
    double Seconds() const { return sampleRate == 0 ? 0 : double(Frames()) / sampleRate; }
    // Audio bytes that the file really holds behind the data chunk's header.
    uint64_t AudioPresent() const;
    // Every byte behind the data chunk's header, whatever the data size says.
    uint64_t BytesBehindData() const;
    uint64_t RiffEnd() const { return riffEnd; }
    // The end of the audio that the data size counts.
    uint64_t AudioEnd() const { return dataPos + dataSize; }
    // Bytes of the file behind the end of its RIFF chunk.
    uint64_t BytesAfterRiff() const { return fileSize > RiffEnd() ? fileSize - RiffEnd() : 0; }
};

WaveProbe ProbeWave(const std::string& path);
// The probe as the frame-exact interface's jobs see the file: one that IClipwerk refuses but whose
// layout that interface accepts (24-bit, float, extensible, RF64, chunks before fmt) takes the
// layout's format and audio place, and is accepted; any other probe is returned as it is.
WaveProbe FramesView(WaveProbe probe);
// What follows the audio as the frame-exact reader walked it (chunks and an ID3v1 tag), into the
// fields an in-place job checks before it cuts or writes over them.
void TakeFramesTail(WaveProbe* probe);
// As ProbeWave, for a file no job of this command has touched yet: one that another job is
// writing is not read (it would look damaged) but fails to open with EBUSY.
WaveProbe ProbeIdleWave(const std::string& path);

// "stereo", "mono" or "6 channels".
std::string ChannelWords(int channels);
// A chunk id or other bytes of a header as text in quotes: printable ASCII as it is, anything
// else as \xNN, so that no byte of a file reaches a terminal as a control code.
std::string QuotedBytes(const std::string& bytes);
// The format as far as its fields were read, for people: "PCM (format tag 1), 16-bit, stereo,
// 44100 Hz, block align 4, 176400 bytes/s"; empty when not even the format tag was read.
std::string FormatWords(const WaveProbe& probe);
// The samples of an accepted frame-exact layout: "24-bit integer (20 valid bits), 6 channels,
// 48000 Hz, block align 18, 864000 bytes/s, channel mask 0x0000003F".
std::string SampleWords(const FramesLayout& layout);

}  // namespace clipwerk::cli
