/*
 * Builds output names for CUE pieces by filling a parsed pattern with track data.
 * TrackPattern::Parse splits the pattern into literal parts and field parts, and Name joins them
 * again for one piece. Field values that are text pass through SafeNameComponent one by one, while
 * literal text bypasses it. That function replaces bad characters first, then trims and cuts, and
 * checks for device names last, on the name as it would be used.
 */
#include "cli/text/track_names.h"

#include <string_view>

namespace clipwerk::cli {

namespace {

constexpr size_t kMaxComponentBytes = 200;

// Pads to two digits but never cuts: 7 gives "07", 123 stays "123".
std::string TwoDigits(int number) { return (number < 10 ? "0" : "") + std::to_string(number); }

bool IsForbidden(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string::npos;
}

// At most kMaxComponentBytes, cut before a whole UTF-8 character, and no trailing spaces or dots.
void CutAndTrim(std::string& text) {
    if (text.size() > kMaxComponentBytes) {
        size_t cut = kMaxComponentBytes;
        // text[cut] is the first byte to be dropped. While it is a continuation byte, the cut
        // would split a character, so it moves back: a three-byte character that starts at 199 is
        // dropped whole and 199 bytes stay.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        text.resize(cut);
    }
    // Trimmed after the cut, because the cut can leave a space or dot at the end.
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
}

// Windows opens a device for these base names, whatever follows the first dot, in any case and
// with trailing spaces (and the superscript digits count as digits in COM and LPT).
bool IsDeviceName(std::string_view base) {
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    std::string upper(base);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (upper == device) {
            return true;
        }
    }
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) {
        return false;
    }
    const std::string_view digit = std::string_view(upper).substr(3);
    // The superscripts one, two and three are two bytes each in UTF-8, so they are compared as
    // strings and not as one char.
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" ||
           digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::string SafeNameComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8CharLength(text, i);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on the characters are
        // printable or spaces and stay. The length of 2 is tested first, so text[i + 1] exists.
        const bool c1Control =
            length == 2 && text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        // A bad byte is replaced alone, a C1 control as a whole, so each gives one '_'.
        // IsForbidden sees one-byte characters only.
        if (length == 0 || c1Control || (length == 1 && IsForbidden(text[i]))) {
            out.push_back('_');
            i += length == 0 ? 1 : length;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    const size_t first = out.find_first_not_of(' ');
    out.erase(0, first == std::string::npos ? out.size() : first);
    CutAndTrim(out);
    // "." and ".." arrive here empty too, since CutAndTrim took their dots.
    if (out.empty()) {
        return "_";
    }
    const size_t dot = out.find('.');
    const size_t baseEnd = dot == std::string::npos ? out.size() : dot;
    if (IsDeviceName(std::string_view(out).substr(0, baseEnd))) {
        // The '_' goes before the first dot, so "con.txt" becomes "con_.txt" and keeps its
        // extension. It can lengthen a 200-byte name to 201, hence the second cut.
        out.insert(baseEnd, 1, '_');
        CutAndTrim(out);
    }
    return out;
}

std::optional<TrackPattern> TrackPattern::Parse(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    TrackPattern pattern;
    // Gives the literal part at the end of the list, adding one when the list is empty or ends in
    // a field. Runs of plain text thus share one part: "%n - %t.wav" becomes n, " - ", t and
    // ".wav". The reference must be used at once, as a later push_back can move the parts.
    auto literal = [&]() -> std::string& {
        if (pattern.parts_.empty() || pattern.parts_.back().field != 0) {
            pattern.parts_.push_back(Part{});
        }
        return pattern.parts_.back().text;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            literal().push_back(text[i]);
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '%':
                literal().push_back('%');
                break;
            case 'n':
            case 't':
            case 'p':
            case 'a':
                pattern.parts_.push_back(Part{text[i], {}});
                break;
            default:
                return std::nullopt;
        }
    }
    return pattern;
}

std::string TrackPattern::Name(const CuePiece& piece) const {
    std::string name;
    // The 200-byte limit holds for each field value, not for the joined name. A title "AC/DC"
    // becomes "AC_DC", while a '/' in a literal part stays a separator.
    for (const Part& part : parts_) {
        switch (part.field) {
            case 0:
                name += part.text;
                break;
            case 'n':
                name += TwoDigits(piece.number);
                break;
            case 't':
                name += SafeNameComponent(piece.title.empty() ? "Track " + TwoDigits(piece.number)
                                                              : piece.title);
                break;
            case 'p':
                name +=
                    SafeNameComponent(piece.performer.empty() ? "Unknown Artist" : piece.performer);
                break;
            case 'a':
                name += SafeNameComponent(piece.album.empty() ? "Unknown Album" : piece.album);
                break;
        }
    }
    return name;
}

}  // namespace clipwerk::cli
