#include "cli/text/byte_words.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace clipwerk::cli {

namespace {

// A value of ten units or more loses nothing a person reads by its fraction.
bool ShowsFraction(double value) { return value < 9.95; }

double Shown(double value) {
    return ShowsFraction(value) ? std::round(value * 10) / 10 : std::round(value);
}

}  // namespace

std::string ByteWords(uint64_t bytes) {
    if (bytes < 1024) {
        return bytes == 1 ? "1 byte" : std::to_string(bytes) + " bytes";
    }
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // 1023.96 KiB would read "1024 KiB": it is 1.0 MiB.
    while (Shown(value) >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, ShowsFraction(value) ? "%.1f %s" : "%.0f %s", Shown(value),
                  kUnits[unit]);
    return text;
}

std::string Counted(uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace clipwerk::cli
