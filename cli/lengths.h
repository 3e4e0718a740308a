// Piece lengths as the command line gives them: milliseconds (3000) or a time (1:30, 1:30.250,
// 0:03.5, 1:02:03).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clipwerk::cli {

// Milliseconds, or nothing when the text is no length or does not fit 32 bits.
std::optional<uint32_t> ParseLength(const std::string& text);
// A comma-separated list of lengths; nothing when any of them is malformed or the list is empty.
std::optional<std::vector<uint32_t>> ParseLengthList(const std::string& text);
// A duration for people: 1:30.250 style, or 3.500 s under a minute.
std::string FormatDuration(double seconds);

}  // namespace clipwerk::cli
