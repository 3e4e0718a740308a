/*
 * Inspects a WAVE file through the library and turns the result into a WaveProbe with reasons in
 * plain words. ProbeIdleWave first turns away a file that is being written, then hands over to
 * ProbeWave. ProbeWave copies the layout, words the library's two verdicts and asks JudgeWave for
 * a third, on whether the file holds what its header says. The wording helpers read the copied
 * fields, so CopyLayout has to run before them.
 */
#include "cli/wave_probe.h"

#include <cerrno>
#include <cstdio>

#include "cli/system.h"
#include "cli/wave_verdict.h"
#include "clipwerk/wave_check.h"

namespace clipwerk::cli {

namespace {

std::string FormatName(uint16_t tag) {
    switch (tag) {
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
        case 0xFFFE:
            return "WAVE_FORMAT_EXTENSIBLE";
        default:
            return "format tag " + std::to_string(tag);
    }
}

std::string LengthWords(const WaveProbe& probe) {
    // A RIFF size leaves out its own eight-byte chunk header, hence the 8. The sum is made in 64
    // bits, since a size near 2^32 would wrap to a small number.
    return "its length (" + std::to_string(probe.fileSize) +
           " bytes) does not match its RIFF header, which announces " +
           std::to_string(uint64_t{probe.riffSize} + 8) + " bytes";
}

// A PCM frame holds one sample of every channel, so the block align tells the sample size.
std::string BlockAlignWords(const WaveProbe& probe) {
    // Six bytes for two channels give 8 * 6 / 2 = 24-bit. With no channels, or a block align that
    // does not divide evenly, no sample size can be named and the raw block align is given.
    if (probe.channels != 0 && probe.blockAlign % probe.channels == 0) {
        return "its samples are " + std::to_string(8 * probe.blockAlign / probe.channels) + "-bit";
    }
    return "its block align is " + std::to_string(probe.blockAlign) + " bytes, not 2 or 4";
}

std::string NoDataWords(const WaveProbe& probe) {
    const ChunkSeen* last = probe.chunkCount == 0 ? nullptr : &probe.lastChunk;
    // The chunk's end is its offset, eight bytes of header and its size, summed in 64 bits. A
    // chunk at 36 that declares 1000 bytes ends at 1044, past the end of a 500-byte file. Such a
    // chunk explains better than a plain "no data chunk" why the search found none.
    if (last != nullptr && uint64_t{last->offset} + 8 + last->size > probe.fileSize) {
        return "its \"" + last->id + "\" chunk at byte " + std::to_string(last->offset) +
               " runs past the end of the file";
    }
    return "it has no data chunk";
}

// The library's verdict in plain words; `verdict` is the reading's, `detail` its value.
std::string ReasonWords(const WaveProbe& probe, int verdict, int detail) {
    const std::string notPcm = "not a 16-bit PCM file: ";
    switch (verdict) {
        case CLIPWERK_WAVE_ACCEPTED:
            return "";
        case CLIPWERK_WAVE_NOT_RIFF:
            return "not a WAVE file: it does not begin with \"RIFF\"";
        case CLIPWERK_WAVE_FILE_SIZE:
            return LengthWords(probe);
        case CLIPWERK_WAVE_NOT_WAVE:
            return "not a WAVE file: a RIFF file of another kind";
        case CLIPWERK_WAVE_NOT_FMT:
            return "its first chunk is not the format chunk \"fmt \"";
        case CLIPWERK_WAVE_FORMAT_TAG:
            return notPcm + "it is " + FormatName(probe.formatTag);
        case CLIPWERK_WAVE_CHANNELS:
            return notPcm + "it has " + ChannelWords(detail) +
                   "; only mono and stereo are accepted";
        case CLIPWERK_WAVE_BLOCK_ALIGN:
            return notPcm + BlockAlignWords(probe);
        case CLIPWERK_WAVE_BITS_PER_SAMPLE:
            return notPcm + "its samples are " + std::to_string(detail) + "-bit";
        case CLIPWERK_WAVE_NO_DATA:
            return NoDataWords(probe);
        case CLIPWERK_WAVE_CHUNK_TOO_LARGE:
            // The detail is a signed int, but the chunk size it carries is unsigned: without the
            // cast, 4294967295 would print as -1.
            return "a chunk declares " + std::to_string(static_cast<uint32_t>(detail)) +
                   " bytes, more than a WAVE file can hold";
        default:
            return "cannot read it";
    }
}

// What the jobs' refusal of a file for its length adds when the length is wrong only for what
// follows its RIFF chunk, so that the refusal points the way out.
std::string AfterRiffWords(const WaveProbe& probe) {
    const std::string after = std::to_string(probe.BytesAfterRiff());
    switch (JudgeAfterRiff(probe)) {
        case AfterRiff::kTag:
            return ": the 128 bytes behind its RIFF chunk are an ID3v1 tag";
        case AfterRiff::kStray:
            return ": the " + after +
                   " bytes behind its RIFF chunk are no part of its audio; 'clipwerk repair' "
                   "cuts them";
        case AfterRiff::kStrayBeforeTag:
            // The count takes in the tag: of 200 bytes, the last 128 are the tag. Only the kStray
            // case above names 'clipwerk repair'.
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
    probe->dataSize = seen.dataSize;
    probe->dataPos = seen.dataPos;
    probe->chunkCount = seen.chunkCount;
    // chunkCount can exceed what the array holds, so the loop stops at both limits and
    // probe->chunks may be shorter than chunkCount. The last chunk is copied on its own below for
    // that reason.
    for (uint32_t i = 0; i < seen.chunkCount && i < CLIPWERK_INSPECT_MAX_CHUNKS; ++i) {
        const ClipwerkWaveChunk& chunk = seen.chunks[i];
        // The id is four characters, taken by count, so it needs no final NUL.
        probe->chunks.push_back({std::string(chunk.id, 4), chunk.offset, chunk.size});
    }
    const ClipwerkWaveChunk& last = seen.lastChunk;
    probe->lastChunk = {std::string(last.id, 4), last.offset, last.size};
    probe->chunksBehindEnd = seen.chunksBehindEnd;
    probe->id3v1Tag = seen.id3v1Tag != 0;
}

}  // namespace

// The part of the declared audio that the file really holds: with data at 44, a data size of 4000
// and a file of 1044 bytes, that is 1000.
uint64_t WaveProbe::AudioPresent() const {
    const uint64_t behind = BytesBehindData();
    return behind < dataSize ? behind : dataSize;
}

uint64_t WaveProbe::BytesBehindData() const {
    // A dataPos of 0 stands for no data chunk. The comparison comes before the subtraction because
    // the unsigned difference would wrap for a file that ends before its data.
    return dataPos != 0 && fileSize > dataPos ? fileSize - dataPos : 0;
}

WaveProbe ProbeIdleWave(const std::string& path) {
    // A file that a job is writing would read as damaged: it is named busy instead.
    if (sys::BeingWritten(path)) {
        WaveProbe probe;
        probe.openError = sys::kBusyCode;
        return probe;
    }
    return ProbeWave(path);
}

WaveProbe ProbeWave(const std::string& path) {
    WaveProbe probe;
    ClipwerkWaveInspection seen;
    const HRESULT result = ClipwerkInspectWave(sys::InspectionName(path).c_str(), &seen);
    if (FAILED(result)) {
        // The system's code is passed on only when the file could not be opened and a code is
        // there; other failures of the inspection are reported as lack of memory.
        probe.openError =
            seen.opened == 0 && seen.openError != 0 ? seen.openError : sys::kNoMemoryCode;
        return probe;
    }
    probe.opened = true;
    CopyLayout(seen, &probe);
    probe.accepted = seen.verdict == CLIPWERK_WAVE_ACCEPTED;
    // Two verdicts are worded by the same function: this one decides whether the library accepts
    // the file, the layout verdict below whether its structure reads right. A file can fail the
    // first for its length and still pass the second.
    probe.reason = ReasonWords(probe, seen.verdict, seen.detail);
    probe.layoutIntact = seen.layoutVerdict == CLIPWERK_WAVE_ACCEPTED;
    probe.layoutReason = ReasonWords(probe, seen.layoutVerdict, seen.layoutDetail);
    // JudgeWave reads opened, accepted, layoutIntact, reason and the sizes, so all of them must be
    // set by now.
    const WaveVerdict verdict = JudgeWave(probe);
    probe.sound = verdict.sound;
    probe.soundReason = verdict.reason;
    // Added only after JudgeWave, which may have copied the reason: soundReason stays without the
    // words about bytes behind the RIFF chunk.
    if (!probe.accepted) {
        probe.reason += AfterRiffWords(probe);
    }
    return probe;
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

// Units are powers of 1024, with one decimal: 1536 gives "1.5 KB". The unit is chosen before
// rounding, so 1048575 gives "1024.0 KB" and not "1.0 MB".
std::string ByteWords(uint64_t bytes) {
    char text[64];
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

}  // namespace clipwerk::cli
