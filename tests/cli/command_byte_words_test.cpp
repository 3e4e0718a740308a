// Byte counts for people: binary units that say so, one decimal below ten units, and never a
// rounded value that reads as the next unit's worth.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "cli/text/byte_words.h"

namespace clipwerk::cli {
namespace {

struct WordsCase {
    uint64_t bytes;
    const char* words;
};

TEST(ByteWords, SaysBinaryUnits) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = kKiB * 1024;
    constexpr uint64_t kGiB = kMiB * 1024;
    const WordsCase cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {12, "12 bytes"},
        {1023, "1023 bytes"},
        {kKiB, "1.0 KiB"},
        {kKiB + kKiB / 2, "1.5 KiB"},
        {340 * kKiB, "340 KiB"},
        {10 * kKiB - 1, "10 KiB"},  // 9.999 KiB: ten of them, whole
        {1023 * kKiB, "1023 KiB"},  // still short of a MiB
        {kMiB - 1, "1.0 MiB"},      // 1023.999 KiB would read as 1024 KiB
        {kMiB, "1.0 MiB"},          // as --floor counts a MiB
        {1782579, "1.7 MiB"},       // a progress bar's 1.7 MiB
        {50 * kMiB, "50 MiB"},      // the default floor
        {2254857830, "2.1 GiB"},
        {4 * kGiB - 1, "4.0 GiB"},  // the largest WAVE file
        {UINT64_MAX, "16 EiB"},
    };
    for (const WordsCase& c : cases) {
        EXPECT_EQ(c.words, ByteWords(c.bytes)) << c.bytes;
    }
}

}  // namespace
}  // namespace clipwerk::cli
