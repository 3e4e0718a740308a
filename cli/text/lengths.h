// Lengths and times as the command line gives them, and durations as the command prints them.
// A length or time is milliseconds (3000, 3000ms), seconds (90.5s), sample frames (123456f), CD
// frames of 1/75 second (3000cd), a clock time (1:30, 1:30.250, 1:02:03.5) or a clock time in CD
// frames as shntool and cuebreakpoints write it, marked by its suffix (4:30.50cd: 4 min 30 s and
// 50 CD frames). Seconds and clock times keep up to nine decimals. With `cdClock`, a clock time's
// two decimals are CD frames without the suffix (a list of cuebreakpoints' output as it is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clipwerk::cli {

// CD frames a second: the unit of CUE sheets and of shntool's m:ss.ff.
inline constexpr uint64_t kCdFramesPerSecond = 75;

// A time or length: nanoseconds, or sample frames when given in frames, or CD frames.
struct Span {
    bool inFrames = false;
    uint64_t value = 0;
    bool inCdFrames = false;

    // The span in sample frames at `rate`, exact to a fraction of a frame.
    long double FramesAt(uint32_t rate) const;
};

// Nothing when the text is none of the forms above or is longer than 2^32 - 1 milliseconds.
std::optional<Span> ParseSpan(const std::string& text, bool cdClock = false);
// A comma-separated list; nothing when any item is malformed or the list is empty.
std::optional<std::vector<Span>> ParseSpanList(const std::string& text, bool cdClock = false);

// What -L, -T and --cue read at most: 16 MiB in all, 4 KiB a line.
constexpr size_t kListBytes = size_t{16} << 20;
constexpr size_t kListLineBytes = 4096;
// The first line (1-based) longer than kListLineBytes, or 0.
int FirstLongLine(std::string_view text);

// A list with one item a line, as -L and -T read it: blank lines and lines that begin with '#'
// are skipped, spaces around an item ignored, and commas may also separate items on a line.
struct SpanLines {
    std::vector<Span> spans;
    int badLine = 0;  // the first line that holds no span (1-based), or 0
    std::string badText;
};
SpanLines ParseSpanLines(const std::string& text, bool cdClock = false);

// A duration for people, never rounded up: "3.000 s", "3.49995 s" (five decimals where the
// milliseconds are not whole, cut off, not rounded), "1:30.250", "1:02:03.500".
std::string FormatDuration(double seconds);
// The same, exact, for a count of frames at `rate`.
std::string FormatFrames(uint64_t frames, uint32_t rate);
// A span as the user wrote it, in this command's forms: "1:30.250", "3.5 s", "123456 frames",
// "4:30.50cd".
std::string FormatSpan(const Span& span);

}  // namespace clipwerk::cli
