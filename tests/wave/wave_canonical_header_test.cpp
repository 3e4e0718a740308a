// The 44-byte header of every output: the documented examples byte for byte, block align and
// byte rate computed rather than copied, and a header that both readers take back.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/probe_clipwerk.h"
#include "tests/support/test_env.h"
#include "wave/byte_source.h"
#include "wave/canonical_header.h"
#include "wave/header_reader.h"

namespace clipwerk::test {
namespace {

// Copies exactly four characters, so `id` must have at least that many.
void PutId(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The header written out field by field, independently of the struct.
Bytes Expected(uint32_t riffSize, uint16_t channels, uint32_t rate, uint32_t avgBytes,
               uint16_t blockAlign, uint32_t dataSize) {
    Bytes out;
    out.reserve(wave::kCanonicalHeaderSize);
    PutId(out, "RIFF");
    PutU32(out, riffSize);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    // The size of the fmt body: the six fields from the format tag to the bits per sample, 16
    // bytes.
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, avgBytes);
    PutU16(out, blockAlign);
    PutU16(out, 16);
    PutId(out, "data");
    PutU32(out, dataSize);
    return out;
}

struct HeaderExample {
    const char* name;
    uint32_t rate;
    int32_t channels;
    uint32_t dataSize;
    Bytes expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its bytes.
void PrintTo(const HeaderExample& c, std::ostream* os) { *os << c.name; }

class CanonicalHeader : public ::testing::TestWithParam<HeaderExample> {};

TEST_P(CanonicalHeader, IsBuiltByteForByte) {
    const HeaderExample& c = GetParam();
    ProbeClipwerk probe;
    uint8_t header[64];
    // The buffer is larger than the header and filled with a marker, so that a write past byte 43
    // shows in header[44].
    std::memset(header, 0xCC, sizeof header);
    uint32_t length = 0;
    probe.BuildWaveHeader(header, c.rate, 16, c.channels, c.dataSize, &length);
    // The length is asserted first; the comparison below takes 44 bytes whatever was reported.
    ASSERT_EQ(44u, length);
    EXPECT_EQ(c.expected, Bytes(header, header + 44));
    EXPECT_EQ(0xCC, header[44]) << "wrote past the header";
}

TEST_P(CanonicalHeader, ReadsBackWithItsPositions) {
    const HeaderExample& c = GetParam();
    const Bytes audio = PatternAudio(c.dataSize);
    const wave::CanonicalWaveHeader built =
        wave::MakeCanonicalHeader(c.rate, 16, c.channels, c.dataSize);
    // The struct's memory is taken as the file's header, so its layout must match the file's, with
    // no padding between fields and little-endian values.
    const auto* first = reinterpret_cast<const uint8_t*>(&built);
    Bytes file(first, first + sizeof built);
    for (uint8_t byte : audio) {
        file.push_back(byte);
    }

    wave::MemoryByteSource source(file);
    wave::WaveFormatInfo info{};
    wave::HeaderPositions positions;
    ASSERT_TRUE(wave::ReadWaveHeader(source, &info, &positions).accepted());
    // The RIFF size follows the 4-byte id, the data size follows the "data" id at 36, and the
    // audio starts right behind it at 44.
    EXPECT_EQ(4u, positions.riffSize);
    EXPECT_EQ(40u, positions.dataSize);
    EXPECT_EQ(44u, positions.data);
    EXPECT_EQ(c.dataSize, info.dwDataSize);

    TempDir dir;
    const std::string path = dir.File("header.wav");
    WriteFile(path, file);
    // The second reading goes through a file on disk and a separate reader, so an error shared by
    // the header's maker and ReadWaveHeader would still show.
    const IndependentRead read = ReadIndependently(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(c.channels, read.channels);
    // The width is in bytes: 16 bits are 2.
    EXPECT_EQ(2, read.sampleWidth);
    EXPECT_EQ(c.rate, static_cast<uint32_t>(read.rate));
    EXPECT_EQ(audio, read.audio);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, CanonicalHeader,
    ::testing::Values(
        HeaderExample{.name = "Stereo44100Empty",
                      .rate = 44100,
                      .channels = 2,
                      .dataSize = 0,
                      .expected = Expected(36, 2, 44100, 176400, 4, 0)},
        HeaderExample{.name = "Mono48000",
                      .rate = 48000,
                      .channels = 1,
                      .dataSize = 96000,
                      .expected = Expected(96036, 1, 48000, 96000, 2, 96000)},
        // An input that declared one channel with block align 4 gets the computed values.
        HeaderExample{.name = "MonoFromWideBlockAlign",
                      .rate = 44100,
                      .channels = 1,
                      .dataSize = 8,
                      .expected = Expected(44, 1, 44100, 88200, 2, 8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanonicalHeaderLimits, SizesWrapAsTheir32BitFieldsDo) {
    const wave::CanonicalWaveHeader header =
        wave::MakeCanonicalHeader(0xFFFFFFFFu, 16, 2, 0xFFFFFFF0u);
    // The RIFF size is the data size plus 36: 0xFFFFFFF0 + 0x24 = 0x100000014, of which 32 bits
    // keep 0x14.
    EXPECT_EQ(0x14u, header.dwRiffSize);
    // Four bytes a frame at the largest rate wrap in the same way, to 0xFFFFFFFC.
    EXPECT_EQ(0xFFFFFFFFu * 4u, header.nAvgBytesPerSec);
    // The data size itself is stored unchanged.
    EXPECT_EQ(0xFFFFFFF0u, header.dwDataSize);
}

}  // namespace
}  // namespace clipwerk::test
