/*
 * Turns typed lengths into 32-bit milliseconds, and seconds back into text for people. ParseLength
 * picks the reading by whether the text holds a colon: a clock time or a plain count of
 * milliseconds. The parsing helpers share a cursor that each moves past what it took, so a caller
 * finds unread text by comparing it with the text's size. Malformed input gives nothing rather
 * than a partial value.
 */
#include "cli/lengths.h"

#include <cstdio>

namespace clipwerk::cli {

namespace {

// The largest result that fits 32 bits: as a clock time, 1193:02:47.295.
constexpr uint64_t kMaxMs = 0xFFFFFFFFull;

// A run of decimal digits at text[*i], at least one; nothing when absent or too long to matter.
std::optional<uint64_t> Digits(const std::string& text, size_t* i) {
    const size_t start = *i;
    uint64_t value = 0;
    while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9') {
        // Twelve digits keep the 64-bit sums from wrapping before the check against kMaxMs: even
        // 999999999999 hours come to about 3.6e18 ms, below the limit of about 1.8e19.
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

// ".250" or ".5": milliseconds from up to three decimals; 0 when there is no point.
std::optional<uint64_t> Fraction(const std::string& text, size_t* i) {
    if (*i == text.size()) {
        return 0;
    }
    if (text[*i] != '.') {
        return std::nullopt;
    }
    ++*i;
    const size_t start = *i;
    const auto digits = Digits(text, i);
    const size_t count = *i - start;
    if (!digits || count > 3 || *i != text.size()) {
        return std::nullopt;
    }
    uint64_t ms = *digits;
    // The digit count gives the scale: ".5" becomes 500 and ".05" becomes 50.
    for (size_t k = count; k < 3; ++k) {
        ms *= 10;
    }
    return ms;
}

// [h:]m:s[.fff]: every field after the first below 60.
std::optional<uint64_t> ParseClock(const std::string& text) {
    std::vector<uint64_t> fields;
    size_t i = 0;
    for (;;) {
        const auto field = Digits(text, &i);
        if (!field) {
            return std::nullopt;
        }
        fields.push_back(*field);
        if (i == text.size() || text[i] != ':') {
            break;
        }
        ++i;
    }
    const auto ms = Fraction(text, &i);
    if (!ms || fields.size() < 2 || fields.size() > 3) {
        return std::nullopt;
    }
    // The first field has no upper bound, so "90:00" is 5400000 ms; "1:02:03.5" runs 1, 62, 3723
    // and ends as 3723500.
    uint64_t seconds = fields[0];
    for (size_t k = 1; k < fields.size(); ++k) {
        if (fields[k] >= 60) {
            return std::nullopt;
        }
        seconds = seconds * 60 + fields[k];
    }
    return seconds * 1000 + *ms;
}

}  // namespace

std::optional<uint32_t> ParseLength(const std::string& text) {
    std::optional<uint64_t> ms;
    if (text.find(':') != std::string::npos) {
        ms = ParseClock(text);
    } else {
        size_t i = 0;
        ms = Digits(text, &i);
        // Refuses trailing text, so "1.5" without a colon is no length.
        if (i != text.size()) {
            ms = std::nullopt;
        }
    }
    if (!ms || *ms > kMaxMs) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*ms);
}

std::optional<std::vector<uint32_t>> ParseLengthList(const std::string& text) {
    std::vector<uint32_t> lengths;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Without a further comma the count is huge and substr stops at the text's end. An empty
        // item, as after a trailing comma, fails the whole list.
        const auto length = ParseLength(text.substr(start, comma - start));
        if (!length) {
            return std::nullopt;
        }
        lengths.push_back(*length);
        if (comma == std::string::npos) {
            return lengths;
        }
        start = comma + 1;
    }
}

std::string FormatDuration(double seconds) {
    char text[64];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.3f s", seconds);
        return text;
    }
    // Rounded before it is split, so that 119.9996 gives "2:00.000" and not "1:60.000". Hours stay
    // in the minutes: 3600 gives "60:00.000".
    const auto ms = static_cast<uint64_t>(seconds * 1000 + 0.5);
    const uint64_t minutes = ms / 60000;
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(minutes),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

}  // namespace clipwerk::cli
