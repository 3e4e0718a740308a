/*
 * Reads times and lengths typed by a user into Spans, and writes durations back as words. A Span
 * keeps its number in the unit it was given in: nanoseconds, sample frames or CD frames; only
 * FramesAt() brings them together, once the sample rate is known. The parsing helpers share an
 * index that each moves past what it has read, and whoever reads last checks that the index stands
 * at the end of the text. Lists and line files are split here and passed down item by item to
 * ParseSpan().
 */
#include "cli/text/lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace clipwerk::cli {

namespace {

constexpr uint64_t kNanosPerMs = 1000000;
constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kMaxNanos = 0xFFFFFFFFull * kNanosPerMs;
// Frames beyond any file this command can read (2^32 bytes of 16-bit mono).
constexpr uint64_t kMaxFrames = 0x80000000ull;
// The same limit in CD frames, 322122547; multiplying before the division by 1000 keeps the part
// below a second.
constexpr uint64_t kMaxCdFrames = kMaxNanos / kNanosPerMs * kCdFramesPerSecond / 1000;

// A run of decimal digits at text[*i], at least one; nothing when absent or too long to matter.
std::optional<uint64_t> Digits(const std::string& text, size_t* i) {
    const size_t start = *i;
    uint64_t value = 0;
    while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') {
        // A thirteenth digit is a failure, so the value stays below 10^12. Leading zeros count as
        // digits too.
        if (*i - start >= 12) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(text[*i] - '0');
        ++*i;
    }
    if (*i == start) {
        return std::nullopt;
    }
    return value;
}

// ".250" or ".5" at text[*i]: nanoseconds from up to nine decimals; 0 when there is no point.
std::optional<uint64_t> Fraction(const std::string& text, size_t* i) {
    if (*i == text.size() || text[*i] != '.') {
        return 0;
    }
    ++*i;
    uint64_t nanos = 0;
    uint64_t scale = kNanosPerSecond;
    const size_t start = *i;
    while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') {
        if (*i - start >= 9) {
            return std::nullopt;
        }
        // For ".25" the scale is 10^8 and then 10^7, which adds 200000000 and 50000000
        // nanoseconds. A tenth decimal is refused, not dropped, and so is a point without digits.
        scale /= 10;
        nanos += static_cast<uint64_t>(text[*i] - '0') * scale;
        ++*i;
    }
    return *i == start ? std::nullopt : std::optional<uint64_t>(nanos);
}

// [h:]m:s at text[*i], every field after the first below 60: whole seconds. It ends at a '.'
// or the end of the text.
std::optional<uint64_t> ClockSeconds(const std::string& text, size_t* i) {
    std::vector<uint64_t> fields;
    for (;;) {
        const auto field = Digits(text, i);
        if (!field) {
            return std::nullopt;
        }
        fields.push_back(*field);
        if (*i == text.size() || text[*i] != ':') {
            break;
        }
        ++*i;
    }
    if (fields.size() < 2 || fields.size() > 3) {
        return std::nullopt;
    }
    // "1:02:03" goes from 1 to 62 to 3723 seconds. The first field has no limit of 59, so "90:00"
    // is read as 5400 seconds.
    uint64_t seconds = fields[0];
    for (size_t k = 1; k < fields.size(); ++k) {
        if (fields[k] >= 60) {
            return std::nullopt;
        }
        seconds = seconds * 60 + fields[k];
    }
    return seconds;
}

// [h:]m:s[.fraction]: nanoseconds.
std::optional<uint64_t> ParseClock(const std::string& text) {
    size_t i = 0;
    const auto seconds = ClockSeconds(text, &i);
    // Without seconds there are no nanos either, so the one test below covers both. Comparing i
    // with the size refuses trailing text, as in "1:02.5x".
    const auto nanos = seconds ? Fraction(text, &i) : std::nullopt;
    if (!nanos || i != text.size()) {
        return std::nullopt;
    }
    return *seconds * kNanosPerSecond + *nanos;
}

// [h:]m:s[.ff] with ff two digits of CD frames, below 75 (shntool's m:ss.ff): CD frames. Two
// digits exactly, so that a decimal fraction is never taken for frames by a slip.
std::optional<uint64_t> ParseCdClock(const std::string& text) {
    size_t i = 0;
    const auto seconds = ClockSeconds(text, &i);
    if (!seconds) {
        return std::nullopt;
    }
    uint64_t frames = 0;
    if (i < text.size()) {
        // `start` is the first place behind the separator, so text[start - 1] is the separator
        // itself. "1:02.50" gives 62 * 75 + 50 = 4700 CD frames; "1:02.5" has too few digits and
        // "1:02.75" is out of range.
        const size_t start = ++i;
        const auto digits = text[start - 1] == '.' ? Digits(text, &i) : std::nullopt;
        if (!digits || i != text.size() || i - start != 2 || *digits >= kCdFramesPerSecond) {
            return std::nullopt;
        }
        frames = *digits;
    }
    return *seconds * kCdFramesPerSecond + frames;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The text must be longer than the ending, so a bare unit such as "s" does not count as a
    // number with a unit.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A number with a unit: "3000" or "3000ms", "90.5s", "123456f".
std::optional<Span> ParsePlain(const std::string& text) {
    size_t i = 0;
    if (EndsWith(text, "f")) {
        const auto frames = Digits(text, &i);
        // The digits must stop right before the "f", which the + 1 stands for.
        if (!frames || i + 1 != text.size() || *frames > kMaxFrames) {
            return std::nullopt;
        }
        return Span{true, *frames};
    }
    // "ms" ends in "s" as well, so it has to be ruled out before the text is taken as seconds.
    const bool seconds = EndsWith(text, "s") && !EndsWith(text, "ms");
    const std::string number = text.substr(0, text.size() - (seconds                ? 1
                                                             : EndsWith(text, "ms") ? 2
                                                                                    : 0));
    const auto whole = Digits(number, &i);
    if (!whole) {
        return std::nullopt;
    }
    // Milliseconds, with or without their unit, take no decimals: "90.5" is refused, while "90.5s"
    // goes on to the fraction below.
    if (!seconds) {
        return i == number.size() ? std::optional<Span>(Span{false, *whole * kNanosPerMs})
                                  : std::nullopt;
    }
    const auto fraction = Fraction(number, &i);
    if (!fraction || i != number.size()) {
        return std::nullopt;
    }
    return Span{false, *whole * kNanosPerSecond + *fraction};
}

std::string Trimmed(const std::string& text) {
    // The carriage return is among the blanks so that lines ending in CR LF read the same as
    // others.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "%llu:%02llu" style fields of a clock, from whole seconds.
std::string Clock(uint64_t seconds) {
    char text[48];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

// Whole seconds and a fraction in units of 10^-5 s, cut off: three decimals where the
// milliseconds are `whole`, five otherwise.
std::string Duration(uint64_t seconds, uint64_t hundredThousandths, bool whole) {
    char fraction[24];
    if (whole) {
        std::snprintf(fraction, sizeof fraction, ".%03llu",
                      static_cast<unsigned long long>(hundredThousandths / 100));
    } else {
        std::snprintf(fraction, sizeof fraction, ".%05llu",
                      static_cast<unsigned long long>(hundredThousandths));
    }
    // Below a minute the unit is written out, as in "1.250 s"; from there on the clock form speaks
    // for itself, as in "1:02.250".
    if (seconds < 60) {
        return std::to_string(seconds) + fraction + " s";
    }
    return Clock(seconds) + fraction;
}

}  // namespace

long double Span::FramesAt(uint32_t rate) const {
    if (inCdFrames) {
        // Multiplied before dividing, which keeps usual rates exact: 4700 CD frames at 44100 Hz
        // are 2763600 sample frames.
        return static_cast<long double>(value) * rate / kCdFramesPerSecond;
    }
    if (inFrames) {
        return static_cast<long double>(value);
    }
    return static_cast<long double>(value) * rate / kNanosPerSecond;
}

std::optional<Span> ParseSpan(const std::string& text, bool cdClock) {
    const bool cdSuffix = EndsWith(text, "cd");
    const std::string body = cdSuffix ? text.substr(0, text.size() - 2) : text;
    const bool clock = body.find(':') != std::string::npos;
    std::optional<Span> span;
    // The suffix "cd" selects CD frames in either form, so "150cd" is two seconds. `cdClock`
    // matters only to a text with a colon: "1:02.50" then means 50 CD frames past 1:02, and half a
    // second past it otherwise.
    if (cdSuffix || (clock && cdClock)) {
        size_t i = 0;
        const auto frames = clock ? ParseCdClock(body) : Digits(body, &i);
        // ParseCdClock() checks the end of the text itself; for a plain number it is checked here
        // through i.
        if (frames && (clock || i == body.size()) && *frames <= kMaxCdFrames) {
            span = Span{false, *frames, true};
        }
        return span;
    }
    if (clock) {
        const auto nanos = ParseClock(text);
        span = nanos ? std::optional<Span>(Span{false, *nanos}) : std::nullopt;
    } else {
        span = ParsePlain(text);
    }
    // Sample frames are left out of this limit, as ParsePlain() has already held them to their
    // own.
    if (!span || (!span->inFrames && span->value > kMaxNanos)) {
        return std::nullopt;
    }
    return span;
}

std::optional<std::vector<Span>> ParseSpanList(const std::string& text, bool cdClock) {
    std::vector<Span> spans;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Behind the last comma the count is huge and substr() stops at the end of the text. An
        // empty item, as in "1s,,2s" or after a closing comma, does not parse and refuses the
        // whole list.
        const auto span = ParseSpan(Trimmed(text.substr(start, comma - start)), cdClock);
        if (!span) {
            return std::nullopt;
        }
        spans.push_back(*span);
        if (comma == std::string::npos) {
            return spans;
        }
        start = comma + 1;
    }
}

int FirstLongLine(std::string_view text) {
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        // The last line may lack a newline; its end is then the size of the text, and start moves
        // past that, which ends the loop. The newline itself is not counted in the length.
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > kListLineBytes) {
            return line;
        }
        start = end + 1;
    }
    return 0;
}

SpanLines ParseSpanLines(const std::string& text, bool cdClock) {
    SpanLines result;
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        const size_t end = text.find('\n', start);
        const std::string item = Trimmed(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
        // Skipped lines still raise the line number, so that badLine is the number an editor
        // shows. A '#' opens a comment only at the start of a line.
        if (item.empty() || item[0] == '#') {
            continue;
        }
        const auto spans = ParseSpanList(item, cdClock);
        if (!spans) {
            // Reading stops at the first bad line, and the spans of the lines before it stay in
            // the result.
            result.badLine = line;
            result.badText = item;
            return result;
        }
        result.spans.insert(result.spans.end(), spans->begin(), spans->end());
    }
    return result;
}

std::string FormatDuration(double seconds) {
    // The negated test also sends a NaN here, before the cast to an integer.
    if (!(seconds > 0)) {
        return "0.000 s";
    }
    // The small addition takes up what the binary fraction lacks of a decimal one (0.1 s is a
    // little less than 0.1 in a double); it is far below one unit, so nothing rounds up.
    const auto units = static_cast<uint64_t>(std::floor(seconds * 100000 + 1e-6));
    return Duration(units / 100000, units % 100000, units % 100 == 0);
}

std::string FormatFrames(uint64_t frames, uint32_t rate) {
    if (rate == 0) {
        return "0.000 s";
    }
    const uint64_t seconds = frames / rate;
    const uint64_t rest = frames % rate;
    // Whether three decimals are enough is asked of the exact remainder, not of the digits cut
    // off. At 44100 Hz 66150 frames give "1.500 s", while 100 frames leave a remainder of 11800
    // and give "0.00226 s".
    return Duration(seconds, rest * 100000 / rate, rest * 1000 % rate == 0);
}

std::string FormatSpan(const Span& span) {
    if (span.inFrames) {
        return std::to_string(span.value) + (span.value == 1 ? " frame" : " frames");
    }
    if (span.inCdFrames) {
        char frames[8];
        std::snprintf(frames, sizeof frames, ".%02llu",
                      static_cast<unsigned long long>(span.value % kCdFramesPerSecond));
        // The ending makes ParseSpan() read the text as CD frames again whatever its cdClock says:
        // 4700 is written as "1:02.50cd".
        return Clock(span.value / kCdFramesPerSecond) + frames + "cd";
    }
    const uint64_t seconds = span.value / kNanosPerSecond;
    uint64_t nanos = span.value % kNanosPerSecond;
    std::string fraction;
    if (nanos != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, ".%09llu", static_cast<unsigned long long>(nanos));
        fraction = digits;
        // Trailing zeros go, but the point and three digits stay: ".250000000" becomes ".250" and
        // ".234500000" becomes ".2345".
        while (fraction.size() > 4 && fraction.back() == '0') {
            fraction.pop_back();
        }
    } else {
        fraction = ".000";
    }
    return seconds < 60 ? std::to_string(seconds) + fraction + " s" : Clock(seconds) + fraction;
}

}  // namespace clipwerk::cli
