/*
 * Turns the bytes of a sheet in one of several charsets into UTF-8, and looks charsets up by name.
 * DecodeText is the way through: it settles the charset, from the caller or from the bytes
 * themselves, drops the byte order mark, hands the rest to one decoder and turns the first bad
 * offset into a line number. The decoders do not stop at bad input but write U+FFFD and go on, so
 * there is text to return either way. Calls share nothing but constant tables.
 */
#include "cli/text/charsets.h"

#include <array>
#include <cstdint>

#include "cli/text/utf8.h"

namespace clipwerk::cli {

namespace {

// Windows-1252's characters for 0x80 to 0x9F; the five bytes it leaves undefined stand for the
// C1 controls of the same value, as Windows itself converts them.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code page 932's double-byte characters, lead byte by trail byte (0: no character).
constexpr uint16_t kShiftJisPairs[] = {
#include "cli/text/shift_jis_table.inc"
};
// The length of a table row: 63 trail bytes from 0x40 to 0x7E and 125 from 0x80 to 0xFC. With 60
// lead bytes the highest index is 59 * 188 + 187 = 11279, so the table must hold 11,280 entries in
// that order.
constexpr size_t kShiftJisTrails = 188;

constexpr char32_t kReplacement = 0xFFFD;

// What a decoder made: the text, and the offset into it of the first bad sequence.
struct Decoded {
    std::string utf8;
    // Counted in bytes of utf8, not of the input; npos while nothing was bad.
    size_t bad = std::string::npos;
};

// Takes the offset before the replacement is appended, so that it points at the first U+FFFD;
// later calls leave it as it is.
void Bad(Decoded& out) {
    if (out.bad == std::string::npos) {
        out.bad = out.utf8.size();
    }
    AppendUtf8(out.utf8, kReplacement);
}

// Each byte has a character here, so this decoder has no use for Bad and text read as Windows-1252
// gets no bad line.
Decoded FromWindows1252(std::string_view text) {
    Decoded out;
    out.utf8.reserve(text.size() + text.size() / 2);
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        // Bytes outside 0x80 to 0x9F equal their code points, such as 0xE9 for U+00E9. The test
        // needs the unsigned copy, since a plain char may be negative from 0x80 up.
        AppendUtf8(out.utf8, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t{b});
    }
    return out;
}

// The table row of a lead byte, or -1: 0x81 to 0x9F give rows 0 to 30, and 0xE0 to 0xFC give rows
// 31 to 59.
int ShiftJisLead(unsigned char b) {
    if (b >= 0x81 && b <= 0x9F) {
        return b - 0x81;
    }
    return b >= 0xE0 && b <= 0xFC ? b - 0xE0 + 31 : -1;
}

// The column of a trail byte, or -1. 0x7F is not a trail byte, so 0x7E gives 62 and 0x80 carries
// on with 63.
int ShiftJisTrail(unsigned char b) {
    if (b >= 0x40 && b <= 0x7E) {
        return b - 0x40;
    }
    return b >= 0x80 && b <= 0xFC ? b - 0x80 + 63 : -1;
}

Decoded FromShiftJis(std::string_view text) {
    Decoded out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.utf8.push_back(static_cast<char>(b));
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
            AppendUtf8(out.utf8, 0xFF61 + (b - 0xA1));
            continue;
        }
        const int lead = ShiftJisLead(b);
        const int trail =
            i + 1 < text.size() ? ShiftJisTrail(static_cast<unsigned char>(text[i + 1])) : -1;
        // For the bytes 0x82 0xA0 the lead is 1 and the trail 95, so entry 1 * 188 + 95 = 283 is
        // read. A missing or impossible byte gives 0, just as an empty entry does.
        const char32_t c = lead < 0 || trail < 0
                               ? 0
                               : kShiftJisPairs[size_t(lead) * kShiftJisTrails + size_t(trail)];
        if (c == 0) {
            // Only the first byte is given up. The next one is read again on its own, so a line
            // end after a stray lead byte still ends the line.
            Bad(out);
            continue;
        }
        AppendUtf8(out.utf8, c);
        ++i;
    }
    return out;
}

Decoded FromUtf16(std::string_view text, bool bigEndian) {
    Decoded out;
    auto unit = [&](size_t at) {
        const auto a = static_cast<unsigned char>(text[at]);
        const auto b = static_cast<unsigned char>(text[at + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    // Stops short of a lone last byte, which has no second half to read; the check after the loop
    // marks it as bad.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // 0xD83D 0xDE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. That is above
                // the surrogate range, so the test below lets it pass.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // What is still a surrogate here found no partner. The unit after it has not been consumed
        // and is read next.
        if (c >= 0xD800 && c < 0xE000) {
            Bad(out);
        } else {
            AppendUtf8(out.utf8, c);
        }
    }
    if (text.size() % 2 != 0) {
        Bad(out);
    }
    return out;
}

Decoded FromUtf8(std::string_view text) {
    Decoded out;
    out.utf8.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8CharLength(text, i);
        if (length == 0) {
            Bad(out);
            // Moves on by one byte, so that reading picks up again at the next valid character.
            ++i;
            continue;
        }
        out.utf8.append(text, i, length);
        i += length;
    }
    return out;
}

bool Starts(std::string_view text, std::string_view mark) {
    return text.substr(0, mark.size()) == mark;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLeMark = "\xFF\xFE";
constexpr std::string_view kBeMark = "\xFE\xFF";

// The charset a byte order mark or the NUL bytes of UTF-16 show, or nothing.
std::optional<Charset> Marked(std::string_view bytes) {
    if (Starts(bytes, kUtf8Mark)) {
        return Charset::kUtf8;
    }
    if (Starts(bytes, kLeMark)) {
        return Charset::kUtf16Le;
    }
    if (Starts(bytes, kBeMark)) {
        return Charset::kUtf16Be;
    }
    // A sheet begins with a keyword or a blank: two ASCII characters, each beside a NUL.
    if (bytes.size() >= 4 && bytes[0] != '\0' && bytes[1] == '\0' && bytes[3] == '\0') {
        return Charset::kUtf16Le;
    }
    if (bytes.size() >= 4 && bytes[0] == '\0' && bytes[1] != '\0' && bytes[2] == '\0') {
        return Charset::kUtf16Be;
    }
    return std::nullopt;
}

// The charset to read by, and the bytes without its byte order mark.
Charset Settled(Charset charset, std::string_view& bytes) {
    // kUtf16 is resolved here, so the charset returned names a byte order.
    if (charset == Charset::kUtf16) {
        charset = Starts(bytes, kBeMark) ? Charset::kUtf16Be : Charset::kUtf16Le;
    }
    const std::string_view mark = charset == Charset::kUtf8      ? kUtf8Mark
                                  : charset == Charset::kUtf16Le ? kLeMark
                                  : charset == Charset::kUtf16Be ? kBeMark
                                                                 : std::string_view();
    // A mark left in place would decode to U+FEFF and stick to the sheet's first keyword.
    if (!mark.empty() && Starts(bytes, mark)) {
        bytes.remove_prefix(mark.size());
    }
    return charset;
}

Decoded Decode(std::string_view bytes, Charset charset) {
    switch (charset) {
        case Charset::kWindows1252:
            return FromWindows1252(bytes);
        case Charset::kShiftJis:
            return FromShiftJis(bytes);
        case Charset::kUtf16:
        case Charset::kUtf16Le:
        case Charset::kUtf16Be:
            return FromUtf16(bytes, charset == Charset::kUtf16Be);
        case Charset::kUtf8:
            break;
    }
    return FromUtf8(bytes);
}

// The line (1-based) of an offset into text, with lines ended by LF, CR LF or CR.
int LineAt(std::string_view text, size_t offset) {
    // The CR of a CR LF is not counted because its LF is. The sheet's parser numbers lines by the
    // same rule, and the two must agree for errors to name the right line.
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

// Lowers ASCII letters and drops hyphens and underscores, so Shift_JIS and shift-jis both become
// shiftjis.
std::string Folded(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '-' || c == '_') {
            continue;
        }
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

struct Named {
    const char* name;  // folded
    Charset charset;
};

// A name must stand here as Folded would return it, or CharsetNamed cannot match it.
constexpr Named kNames[] = {
    {"utf8", Charset::kUtf8},           {"windows1252", Charset::kWindows1252},
    {"cp1252", Charset::kWindows1252},  {"shiftjis", Charset::kShiftJis},
    {"sjis", Charset::kShiftJis},       {"cp932", Charset::kShiftJis},
    {"windows31j", Charset::kShiftJis}, {"utf16", Charset::kUtf16},
    {"utf16le", Charset::kUtf16Le},     {"utf16be", Charset::kUtf16Be},
};

}  // namespace

std::optional<Charset> CharsetNamed(std::string_view name) {
    const std::string folded = Folded(name);
    for (const Named& named : kNames) {
        if (folded == named.name) {
            return named.charset;
        }
    }
    return std::nullopt;
}

const char* CharsetName(Charset charset) {
    switch (charset) {
        case Charset::kWindows1252:
            return "Windows-1252";
        case Charset::kShiftJis:
            return "Shift-JIS";
        case Charset::kUtf16:
            return "UTF-16";
        case Charset::kUtf16Le:
            return "UTF-16LE";
        case Charset::kUtf16Be:
            return "UTF-16BE";
        case Charset::kUtf8:
            break;
    }
    return "UTF-8";
}

DecodedText DecodeText(std::string_view bytes, std::optional<Charset> charset) {
    DecodedText result;
    const bool told = charset.has_value();
    if (!told) {
        charset = Marked(bytes);
    }
    // Even a UTF-8 mark is believed only if the bytes after it are valid UTF-8; otherwise they are
    // read as Windows-1252, with the mark already gone.
    if (!told && (!charset || *charset == Charset::kUtf8)) {
        if (Starts(bytes, kUtf8Mark)) {
            bytes.remove_prefix(kUtf8Mark.size());
        }
        charset = IsValidUtf8(bytes) ? Charset::kUtf8 : Charset::kWindows1252;
        result.guessed = *charset == Charset::kWindows1252;
    }
    result.charset = Settled(*charset, bytes);
    Decoded decoded = Decode(bytes, result.charset);
    // Lines are counted in the decoded text, where a line end is a single byte whatever the
    // charset was.
    if (told && decoded.bad != std::string::npos) {
        result.badLine = LineAt(decoded.utf8, decoded.bad);
    }
    result.utf8 = std::move(decoded.utf8);
    return result;
}

}  // namespace clipwerk::cli
