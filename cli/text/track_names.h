// Output names for the pieces of a CUE sheet, from a pattern such as "%n - %t.wav".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/text/cue_sheet.h"

namespace clipwerk::cli {

// Output names for the pieces of a CUE sheet from a pattern with %n (track number, two digits),
// %t (title), %p (performer: the track's, else the sheet's), %a (album: the sheet's TITLE) and
// %%. The pattern's own text is the user's and is kept as it is (a '/' in it makes a folder);
// only the values of the fields are made safe as names, each with SafeNameComponent. A piece with
// no title is "Track NN" for %t, one with no performer "Unknown Artist" for %p, a sheet with no
// TITLE "Unknown Album" for %a.
class TrackPattern {
public:
    // Nothing for an empty pattern, an unknown % field, or a lone % at the end.
    static std::optional<TrackPattern> Parse(const std::string& text);
    std::string Name(const CuePiece& piece) const;

private:
    // The pattern's parts: literal text, or a field's letter after a '%' (n, t, p or a).
    struct Part {
        char field = 0;  // 0 for literal text
        std::string text;
    };
    std::vector<Part> parts_;
};

inline constexpr char kDefaultTrackPattern[] = "%n - %t.wav";

// One path component made safe for a file system: / \ : * ? " < > |, control characters (C0,
// DEL and C1) and bytes that are not UTF-8 become '_'; leading and trailing spaces and trailing
// dots go; "", "." and ".." become "_"; a Windows device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, in any case, with or without an extension) gets a '_' after its base
// name. The result is at most 200 bytes, cut on a UTF-8 character boundary. Other valid UTF-8
// stays as it is.
std::string SafeNameComponent(const std::string& text);

}  // namespace clipwerk::cli
