/*
 * Builds a WAVE file in memory by running the same writing code twice. MakeWave first passes a
 * Writer without a buffer to learn the size, then one over a buffer of exactly that size. The Put
 * functions append chunks in file order at the Writer's running position, so both passes must emit
 * the same number of bytes.
 */
#include "bench/wave_layouts.h"

#include <cstddef>

namespace clipwerk::bench {

namespace {

// Writes little-endian fields at a running position; without a buffer it only counts, so that
// the file can be sized before it is written.
class Writer {
public:
    // The buffer is borrowed and must already have its full size, since Byte() indexes into it
    // without growing it.
    explicit Writer(Bytes* out) : out_(out) {}
    size_t position() const { return position_; }

    void Byte(uint8_t value) {
        if (out_ != nullptr) {
            (*out_)[position_] = value;
        }
        ++position_;
    }
    void U16(uint16_t value) {
        Byte(static_cast<uint8_t>(value));
        Byte(static_cast<uint8_t>(value >> 8));
    }
    void U32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            Byte(static_cast<uint8_t>(value >> shift));
        }
    }
    void Id(const char* id) {
        for (int i = 0; i < 4; ++i) {
            Byte(static_cast<uint8_t>(id[i]));
        }
    }
    void Zeros(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            Byte(0);
        }
    }

private:
    Bytes* out_;
    size_t position_ = 0;
};

void PutChunk(Writer& out, const char* id, uint32_t size) {
    out.Id(id);
    out.U32(size);
    // The size field leaves out the pad byte that keeps the next chunk at an even offset: size 9
    // is written as 9 but followed by 10 zeros.
    out.Zeros(size + size % 2);
}

void PutFmt(Writer& out, const PcmFormat& format, bool withCbSize) {
    out.Id("fmt ");
    out.U32(withCbSize ? 18 : 16);
    out.U16(1);
    out.U16(format.channels);
    out.U32(format.sampleRate);
    out.U32(format.byteRate());
    out.U16(format.blockAlign());
    out.U16(16);
    if (withCbSize) {
        out.U16(0);
    }
}

void PutMiddle(Writer& out, Layout layout, uint32_t frames) {
    switch (layout) {
        case Layout::kCanonical:
            return;
        case Layout::kFact:
        case Layout::kLongFmt:
            out.Id("fact");
            out.U32(4);
            out.U32(frames);
            return;
        case Layout::kListChunk:
            return PutChunk(out, "LIST", 4096);
        case Layout::kManyChunks:
            for (uint32_t i = 0; i < 64; ++i) {
                // Sizes cycle through 8, 9 and 10, so the bodies take 8, 10 and 10 bytes with
                // padding.
                PutChunk(out, "junk", 8 + i % 3);
            }
            return;
    }
}

// The RIFF size is the whole file less its first 8 bytes.
void PutFile(Writer& out, Layout layout, const PcmFormat& format, uint32_t audioBytes,
             uint32_t riffSize) {
    out.Id("RIFF");
    out.U32(riffSize);
    out.Id("WAVE");
    PutFmt(out, format, layout == Layout::kLongFmt);
    // Only the fact chunk uses the frame count: 4096 bytes of 16-bit stereo give 4096 / 4 = 1024
    // frames.
    PutMiddle(out, layout, audioBytes / format.blockAlign());
    out.Id("data");
    out.U32(audioBytes);
    for (uint32_t i = 0; i < audioBytes; ++i) {
        // The unsigned product wraps modulo 2^32 and bits 13 to 20 become the byte: position 0
        // gives 0, position 1 gives 187. The pattern is the same on every run.
        out.Byte(static_cast<uint8_t>((i * 2654435761u) >> 13));
    }
}

}  // namespace

std::string LayoutName(Layout layout) {
    switch (layout) {
        case Layout::kCanonical:
            return "canonical";
        case Layout::kFact:
            return "fact";
        case Layout::kListChunk:
            return "list4k";
        case Layout::kManyChunks:
            return "64chunks";
        case Layout::kLongFmt:
            return "fmt18";
    }
    return "unknown";
}

std::string NameWithLayout(std::string prefix, Layout layout, const char* suffix) {
    return prefix.append(LayoutName(layout)).append(suffix);
}

Bytes MakeWave(Layout layout, const PcmFormat& format, uint32_t audioBytes) {
    Writer counter(nullptr);
    // The RIFF size is not known yet; its field takes four bytes whatever the value, so passing 0
    // leaves the count right.
    PutFile(counter, layout, format, audioBytes, 0);
    Bytes file(counter.position());
    Writer writer(&file);
    PutFile(writer, layout, format, audioBytes, static_cast<uint32_t>(file.size() - 8));
    return file;
}

}  // namespace clipwerk::bench
