/*
 * Turns a name pattern into a text before the number, a text after it and padding settings, and
 * builds names from those. Parse reads the pattern once from left to right, and Name uses only
 * what Parse stored, so the user's pattern is never handed to printf as a format.
 */
#include "cli/text/pattern.h"

namespace clipwerk::cli {

std::optional<NamePattern> NamePattern::Parse(const std::string& text) {
    NamePattern pattern;
    bool found = false;
    // Literal text goes where this points: to before_ until the conversion is read, then to
    // after_.
    std::string* literal = &pattern.before_;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            literal->push_back(text[i]);
            continue;
        }
        // A lone '%' at the end leaves i at the size, so the test for the conversion letter below
        // refuses it.
        if (++i < text.size() && text[i] == '%') {
            literal->push_back('%');
            continue;
        }
        if (found) {
            return std::nullopt;
        }
        for (; i < text.size() && (text[i] == '0' || text[i] == '-'); ++i) {
            (text[i] == '0' ? pattern.zeroPad_ : pattern.leftAlign_) = true;
        }
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            pattern.width_ = pattern.width_ * 10 + (text[i] - '0');
            // Tested after each digit, so a long run of digits cannot overflow the int: "32"
            // passes, "33" is refused.
            if (pattern.width_ > 32) {
                return std::nullopt;
            }
        }
        if (i >= text.size() || (text[i] != 'd' && text[i] != 'i')) {
            return std::nullopt;
        }
        found = true;
        literal = &pattern.after_;
    }
    if (!found) {
        return std::nullopt;
    }
    return pattern;
}

std::string NamePattern::Name(int number) const {
    std::string digits = std::to_string(number);
    const size_t width = static_cast<size_t>(width_);
    // The width is a minimum: with %02d, 7 becomes "07" and 123 stays "123".
    if (digits.size() < width) {
        const size_t fill = width - digits.size();
        // Left alignment wins over zero padding, as in printf, since zeros behind the digits would
        // change the number.
        if (leftAlign_) {
            digits.append(fill, ' ');
        } else {
            digits.insert(0, fill, zeroPad_ ? '0' : ' ');
        }
    }
    return before_ + digits + after_;
}

}  // namespace clipwerk::cli
