// The headers the second interface writes read back through the layout reader with the
// format as it was read, the chosen chunks and the audio right behind them: RIFF with a JUNK
// chunk in the room of a ds64 chunk while the file fits in 4 GiB, RF64 from the first byte
// beyond. The size patches turn either form into the other and match a header made at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/support/wave_builder.h"
#include "wave/header_writer.h"
#include "wave/wave_layout.h"

namespace clipwerk::test {
namespace {

// A file of `size` bytes that begins with `head`; the rest reads as zeros, so a 6 GiB file
// costs nothing.
class SparseSource : public wave::ByteSource {
public:
    SparseSource(Bytes head, uint64_t size) : head_(std::move(head)), size_(size) {}

    bool Read(void* buffer, size_t size, size_t* got) override {
        const uint64_t available = position_ < size_ ? size_ - position_ : 0;
        *got = static_cast<size_t>(std::min<uint64_t>(available, size));
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < *got; ++i) {
            const uint64_t at = position_ + i;
            out[i] = at < head_.size() ? head_[static_cast<size_t>(at)] : 0;
        }
        position_ += *got;
        return true;
    }
    bool Skip(int64_t distance, uint64_t* position) override {
        position_ += static_cast<uint64_t>(distance);
        *position = position_;
        return true;
    }
    bool Size(uint64_t* size) override {
        *size = size_;
        return true;
    }
    int LastError() const override { return 0; }

private:
    Bytes head_;
    uint64_t size_;
    uint64_t position_ = 0;
};

wave::AudioFormat Format(uint16_t tag, wave::SampleKind kind, uint16_t channels, uint32_t rate,
                         uint16_t bits, uint16_t validBits = 0, uint32_t mask = 0) {
    wave::AudioFormat format;
    format.formatTag = tag;
    format.kind = kind;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    format.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.avgBytesPerSec = rate * format.blockAlign;
    format.validBits = validBits;
    format.channelMask = mask;
    return format;
}

std::vector<wave::AudioFormat> Formats() {
    using K = wave::SampleKind;
    return {
        Format(1, K::kInteger, 2, 44100, 16),
        Format(1, K::kInteger, 1, 8000, 8),
        Format(1, K::kInteger, 6, 48000, 24),
        Format(1, K::kInteger, 2, 96000, 32),
        Format(3, K::kFloat, 2, 48000, 32),
        Format(3, K::kFloat, 1, 44100, 64),
        Format(0xFFFE, K::kInteger, 6, 48000, 24, 20, 0x3F),
        Format(0xFFFE, K::kFloat, 8, 48000, 32, 32, 0x63F),
    };
}

wave::MetaChunk Chunk(const char* id, Bytes body) {
    wave::MetaChunk chunk;
    std::memcpy(chunk.id, id, 4);
    chunk.body = std::move(body);
    return chunk;
}

Bytes WithAudio(const wave::WaveHeader& header, const Bytes& audio) {
    Bytes file = header.bytes;
    file.insert(file.end(), audio.begin(), audio.end());
    if (audio.size() % 2 == 1) file.push_back(0);
    return file;
}

TEST(HeaderWriter, WritesEachFormatAsItWasReadWithTheChosenChunks) {
    const std::vector<wave::MetaChunk> chunks = {Chunk("bext", BextBody(7)),
                                                 Chunk("iXML", Bytes{'<', 'x', '/', '>', 0x0A})};
    for (const wave::AudioFormat& format : Formats()) {
        SCOPED_TRACE(format.bitsPerSample * 1000 + format.channels * 10 + format.formatTag);
        const Bytes audio = PatternAudio(format.blockAlign * 101u);
        const wave::WaveHeader header = wave::MakeWaveHeader(format, audio.size(), chunks);
        const Bytes file = WithAudio(header, audio);
        wave::MemoryByteSource source(file);
        wave::WaveLayout layout;
        const wave::LayoutVerdict verdict = wave::ReadWaveLayout(source, &layout);
        ASSERT_TRUE(verdict.accepted()) << wave::DescribeLayoutFault(verdict);
        EXPECT_EQ(wave::Container::kRiff, layout.container);
        EXPECT_EQ(format, layout.format);
        EXPECT_EQ(header.dataOffset(), layout.data.body());
        EXPECT_EQ(audio.size(), layout.data.size);
        EXPECT_EQ(0u, layout.trailingBytes);
        const bool isFloat = format.kind == wave::SampleKind::kFloat;
        ASSERT_EQ(isFloat ? 4u : 3u, layout.chunks.size());
        EXPECT_TRUE(layout.chunks[0].Is("JUNK"));
        EXPECT_EQ(12u, layout.chunks[0].offset);
        if (isFloat) {
            ASSERT_TRUE(layout.chunks[1].Is("fact"));
            EXPECT_EQ(101u, GetU32(file, layout.chunks[1].body()));
        }
        EXPECT_TRUE(layout.chunks[layout.chunks.size() - 2].Is("bext"));
        EXPECT_TRUE(layout.chunks.back().Is("iXML"));
    }
}

TEST(HeaderWriter, PadsAnOddDataChunkInsideTheRiffSize) {
    const wave::AudioFormat mono8 = Formats()[1];
    const wave::WaveHeader header = wave::MakeWaveHeader(mono8, 101);
    EXPECT_EQ(header.dataOffset() + 102, wave::FileLength(header, 101));
    EXPECT_EQ(wave::FileLength(header, 101) - 8, GetU32(header.bytes, 4));
    EXPECT_EQ(101u, GetU32(header.bytes, header.dataSizeField));
}

uint64_t LargestRiffData(const wave::WaveHeader& header) {
    // RIFF size = file length - 8 must stay below 0xFFFFFFFF, in whole frames.
    const uint64_t room = 0xFFFFFFFEull + 8 - header.dataOffset();
    return room / header.blockAlign * header.blockAlign;
}

// The first frame beyond RIFF's reach makes the file RF64: ds64 in the JUNK chunk's place,
// both 32-bit sizes 0xFFFFFFFF.
TEST(HeaderWriter, TurnsRf64AtTheFirstFrameBeyondRiff) {
    const wave::AudioFormat format = Formats()[2];
    const wave::WaveHeader small = wave::MakeWaveHeader(format, 0);
    const uint64_t largest = LargestRiffData(small);
    struct Case {
        uint64_t data;
        wave::Container container;
    };
    const Case cases[] = {{largest, wave::Container::kRiff},
                          {largest + format.blockAlign, wave::Container::kRf64},
                          {6ull << 30, wave::Container::kRf64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const wave::WaveHeader header = wave::MakeWaveHeader(format, c.data);
        EXPECT_EQ(small.bytes.size(), header.bytes.size());
        SparseSource source(header.bytes, wave::FileLength(header, c.data));
        wave::WaveLayout layout;
        const wave::LayoutVerdict verdict = wave::ReadWaveLayout(source, &layout);
        ASSERT_TRUE(verdict.accepted()) << wave::DescribeLayoutFault(verdict);
        EXPECT_EQ(c.container, layout.container);
        EXPECT_EQ(c.data, layout.data.size);
        EXPECT_EQ(format, layout.format);
        if (c.container == wave::Container::kRf64) {
            EXPECT_EQ(c.data / format.blockAlign, layout.sampleCount);
            EXPECT_EQ(0xFFFFFFFFu, GetU32(header.bytes, 4));
            EXPECT_EQ(0xFFFFFFFFu, GetU32(header.bytes, header.dataSizeField));
        }
    }
}

Bytes Patched(Bytes bytes, const std::vector<wave::Patch>& patches) {
    for (const wave::Patch& patch : patches) {
        std::copy(patch.bytes.begin(), patch.bytes.end(),
                  bytes.begin() + static_cast<ptrdiff_t>(patch.offset));
    }
    return bytes;
}

// A writer starts with a header for no audio and patches the sizes as it goes: RIFF to RF64
// when the file outgrows 4 GiB and back, each time the header one made at once. The container
// id is written last.
TEST(HeaderWriter, SizePatchesMatchAHeaderMadeAtOnce) {
    const std::vector<wave::MetaChunk> chunks = {Chunk("LIST", ListBody("INFO", {{"INAM", "x"}}))};
    for (const wave::AudioFormat& format : Formats()) {
        const wave::WaveHeader empty = wave::MakeWaveHeader(format, 0, chunks);
        Bytes bytes = empty.bytes;
        for (uint64_t data : {uint64_t{4000} * format.blockAlign, uint64_t{5} << 30,
                              uint64_t{format.blockAlign}, uint64_t{7} << 30, uint64_t{0}}) {
            SCOPED_TRACE(data);
            const std::vector<wave::Patch> patches = wave::SizePatches(empty, data);
            ASSERT_FALSE(patches.empty());
            EXPECT_EQ(0u, patches.back().offset);
            bytes = Patched(bytes, patches);
            EXPECT_EQ(wave::MakeWaveHeader(format, data, chunks).bytes, bytes);
        }
    }
}

}  // namespace
}  // namespace clipwerk::test
