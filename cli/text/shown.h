// Text from outside the command (file names, lines of a list) as it is shown to people: no
// control character reaches the terminal raw, so that no name can move the cursor, recolour the
// screen or fake a line of output. JSON has its own escaping and takes the text as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace clipwerk::cli {

// The text with its control characters written out: \t, \n and \r as such, other C0 controls,
// DEL and bytes that are no UTF-8 as \xHH, C1 controls, the line and paragraph separators and
// the bidirectional controls as \uHHHH. A backslash stays as it is (Windows' folders).
std::string Shown(std::string_view text);
// The start of the text, Shown, cut after about `bound` bytes with "..." where it goes on.
std::string Excerpt(std::string_view text, size_t bound = 64);

}  // namespace clipwerk::cli
