/*
 * Parses WAVE bytes held in memory, works out where a divide has to cut, and compares finished
 * files on disk byte by byte with what was expected. Parse supplies the header fields and
 * positions that the plan and both checks rely on. PlanDivide turns them into byte ranges, which
 * Slice can copy out of the source as expected audio. A mismatch in a check ends the process
 * through Require, so a check that returns has passed.
 */
#include "fuzz/job_oracle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "wave/byte_source.h"
#include "wave/header_reader.h"

namespace clipwerk::fuzz {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "job_fuzzer: %s\n", what);
        std::abort();
    }
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Require(in.good(), "a file to check cannot be read");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so a write that fails only at that point still shows in
    // the state tested next.
    out.close();
    Require(out.good(), "an input file cannot be written");
}

// The result of unlink is ignored, so a file that is already gone is no error.
void Remove(const std::string& path) { ::unlink(path.c_str()); }

// The frame size is computed even for a rejected header, so look at accepted before using the
// other fields.
Parsed Parse(std::span<const uint8_t> bytes) {
    Parsed parsed;
    wave::MemoryByteSource source(bytes);
    parsed.accepted = wave::ReadWaveHeader(source, &parsed.info, &parsed.positions).accepted();
    parsed.frameBytes = wave::FrameBytes(parsed.info);
    return parsed;
}

// Needs at least one length, because the last entry takes the remainder, and a header with nonzero
// block alignment and frame size, because both are divisors.
std::vector<Piece> PlanDivide(const Parsed& source, std::span<const uint16_t> lengths) {
    const wave::WaveFormatInfo& info = source.info;
    const uint64_t blockAlign = static_cast<uint64_t>(info.nBlockAlign);
    std::vector<uint64_t> frames;
    uint64_t total = 0;
    for (const uint16_t ms : lengths) {
        // Widening first keeps the product whole: 65535 ms at 192000 Hz gives 12,582,720,000,
        // beyond 32 bits. The divisions then round down in turn: 1500 ms at 11025 Hz gives 16537,
        // and with a block alignment of 2 the count becomes 16536.
        const uint64_t count = uint64_t{ms} * info.nSamplesPerSec / 1000 / blockAlign * blockAlign;
        frames.push_back(count);
        total += count;
    }
    const uint64_t whole = info.dwDataSize / source.frameBytes;
    if (total > whole) {
        return {};
    }
    // The last piece also takes the frames no length asked for: with 100000 frames and two counts
    // of 44100, it grows to 55900.
    frames.back() += whole - total;
    std::vector<Piece> pieces;
    uint64_t start = 0;
    for (const uint64_t count : frames) {
        pieces.push_back(
            {source.positions.data + start * source.frameBytes, count * source.frameBytes});
        start += count;
    }
    return pieces;
}

bool Slice(std::span<const uint8_t> source, uint64_t offset, uint64_t bytes, Bytes* out) {
    // Subtracting after the first test avoids forming offset + bytes, which could wrap around and
    // pass.
    if (offset > source.size() || bytes > source.size() - offset) {
        return false;
    }
    out->assign(source.begin() + static_cast<std::ptrdiff_t>(offset),
                source.begin() + static_cast<std::ptrdiff_t>(offset + bytes));
    return true;
}

void CheckCanonicalFile(const std::string& path, const Parsed& format, const Bytes& audio) {
    const Bytes file = ReadAll(path);
    const Parsed made = Parse(file);
    Require(made.accepted, "a finished output is not a WAVE file the reader accepts");
    // The canonical header is 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk
    // header. The exact size also keeps the audio comparison below inside the file.
    Require(made.positions.data == 44 && file.size() == 44 + audio.size(),
            "a finished output is not a canonical header and its audio");
    Require(made.info.dwDataSize == audio.size(), "a finished output's data size is wrong");
    Require(made.info.nChannels == format.info.nChannels &&
                made.info.nSamplesPerSec == format.info.nSamplesPerSec,
            "a finished output has another format than its source");
    Require(std::equal(audio.begin(), audio.end(), file.begin() + 44),
            "a finished output holds other audio than its source's");
}

void CheckPatchedFile(const std::string& path, std::span<const uint8_t> original,
                      const Parsed& parsed, const Bytes& audio) {
    const Bytes file = ReadAll(path);
    const Parsed made = Parse(file);
    const uint32_t dataPos = parsed.positions.data;
    Require(made.accepted, "a file finished in place is not a WAVE file the reader accepts");
    Require(made.positions.data == dataPos && file.size() == dataPos + audio.size(),
            "a file finished in place does not end behind its audio");
    Require(made.info.dwDataSize == audio.size(), "a file finished in place has a wrong data size");
    for (uint32_t i = 0; i < dataPos; ++i) {
        // Bytes 4 to 7 hold the RIFF size and the other range the data size, which sits at 40 to
        // 43 in a 44-byte header. Both may differ from the original.
        const bool sizeField = (i >= 4 && i < 8) || (i >= parsed.positions.dataSize &&
                                                     i < parsed.positions.dataSize + 4);
        Require(sizeField || file[i] == original[i],
                "a file finished in place changed a header byte other than its sizes");
    }
    Require(std::equal(audio.begin(), audio.end(), file.begin() + dataPos),
            "a file finished in place holds other audio than expected");
}

}  // namespace clipwerk::fuzz
