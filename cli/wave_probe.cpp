#include "cli/wave_probe.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace clipwerk::cli {

namespace {

class Reader {
public:
    explicit Reader(std::ifstream& in) : in_(in) {}
    bool Bytes(char* out, size_t count) {
        in_.read(out, static_cast<std::streamsize>(count));
        offset_ += static_cast<uint64_t>(in_.gcount());
        return static_cast<size_t>(in_.gcount()) == count;
    }
    bool Id(std::string* id) {
        char text[4];
        const bool whole = Bytes(text, 4);
        id->assign(text, whole ? 4 : 0);
        return whole;
    }
    bool U32(uint32_t* value) {
        unsigned char b[4];
        if (!Bytes(reinterpret_cast<char*>(b), 4)) {
            return false;
        }
        *value = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
        return true;
    }
    bool U16(uint16_t* value) {
        unsigned char b[2];
        if (!Bytes(reinterpret_cast<char*>(b), 2)) {
            return false;
        }
        *value = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool SkipTo(uint64_t offset, uint64_t fileSize) {
        if (offset > fileSize) {
            return false;
        }
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        offset_ = offset;
        return static_cast<bool>(in_);
    }
    uint64_t offset() const { return offset_; }

private:
    std::ifstream& in_;
    uint64_t offset_ = 0;
};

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

// The header fields, in the order the library tests them; false with a reason at the first miss.
bool ReadFormat(Reader& in, WaveProbe& probe) {
    std::string id;
    const char* notPcm = "not a 16-bit PCM file: ";
    if (!in.Id(&id) || id != "RIFF") {
        probe.reason = "not a WAVE file: it does not begin with \"RIFF\"";
        return false;
    }
    in.U32(&probe.riffSize);
    if (uint64_t{probe.riffSize} + 8 != probe.fileSize) {
        probe.reason = "its length (" + std::to_string(probe.fileSize) +
                       " bytes) does not match its RIFF header, which announces " +
                       std::to_string(uint64_t{probe.riffSize} + 8) + " bytes";
        return false;
    }
    if (!in.Id(&id) || id != "WAVE") {
        probe.reason = "not a WAVE file: a RIFF file of another kind";
        return false;
    }
    if (!in.Id(&id) || id != "fmt ") {
        probe.reason = "its first chunk is \"" + id + "\", not the format chunk \"fmt \"";
        return false;
    }
    uint32_t fmtSize = 0;
    in.U32(&fmtSize);
    in.U16(&probe.formatTag);
    in.U16(&probe.channels);
    in.U32(&probe.sampleRate);
    in.U32(&probe.avgBytesPerSec);
    in.U16(&probe.blockAlign);
    in.U16(&probe.bitsPerSample);
    probe.chunks.push_back({"fmt ", 12, fmtSize});
    if (probe.formatTag != 1) {
        probe.reason = notPcm + std::string("it is ") + FormatName(probe.formatTag);
        return false;
    }
    if (probe.channels != 1 && probe.channels != 2) {
        probe.reason = notPcm + std::string("it has ") + ChannelWords(probe.channels) +
                       "; only mono and stereo are accepted";
        return false;
    }
    if (probe.bitsPerSample != 16) {
        probe.reason =
            notPcm + std::string("its samples are ") + std::to_string(probe.bitsPerSample) + "-bit";
        return false;
    }
    if (probe.blockAlign != 2 && probe.blockAlign != 4) {
        probe.reason = notPcm + std::string("its block align is ") +
                       std::to_string(probe.blockAlign) + " bytes, not 2 or 4";
        return false;
    }
    return in.SkipTo(20 + uint64_t{fmtSize}, probe.fileSize) ||
           (probe.reason = "its format chunk runs past the end of the file", false);
}

// The chunks up to the data chunk, walked as the library walks them: no pad byte is skipped.
bool WalkChunks(Reader& in, WaveProbe& probe) {
    for (;;) {
        const uint64_t at = in.offset();
        std::string id;
        uint32_t size = 0;
        if (!in.Id(&id) || !in.U32(&size)) {
            probe.reason = "it has no data chunk (the chunks end at byte " + std::to_string(at) +
                           " without one)";
            return false;
        }
        probe.chunks.push_back({id, at, size});
        if (id == "data") {
            probe.dataSize = size;
            probe.dataPos = at + 8;
            return true;
        }
        // A fact chunk is read as its 8 bytes whatever its size field says, like the library.
        const uint64_t next = id == "fact" ? at + 12 : at + 8 + size;
        if (size >= 0x80000000u || !in.SkipTo(next, probe.fileSize)) {
            probe.reason = "its \"" + id + "\" chunk at byte " + std::to_string(at) +
                           " runs past the end of the file";
            return false;
        }
    }
}

}  // namespace

uint64_t WaveProbe::AudioPresent() const {
    const uint64_t behind = fileSize > dataPos ? fileSize - dataPos : 0;
    return behind < dataSize ? behind : dataSize;
}

WaveProbe ProbeWave(const std::string& path) {
    WaveProbe probe;
    std::error_code error;
    // Only a regular file is opened: a FIFO would block the reader until someone writes.
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        probe.openError = std::filesystem::is_directory(status) ? EISDIR : EINVAL;
        return probe;
    }
    errno = 0;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        probe.openError = errno != 0 ? errno : ENOENT;
        return probe;
    }
    probe.opened = true;
    const auto end = file.tellg();
    probe.fileSize = end < 0 ? 0 : static_cast<uint64_t>(end);
    file.seekg(0);
    Reader reader(file);
    probe.accepted = ReadFormat(reader, probe) && WalkChunks(reader, probe);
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
