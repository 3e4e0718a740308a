// CUE sheets: the tracks of one WAVE file, read from the sheet's text, and the pieces a divide
// makes of that file.
//
// A sheet is a list of commands, one a line: a keyword (any case) and its arguments, each either
// bare or in double quotes when it holds spaces. The text is in the charset given, or else as
// DecodeText guesses it (UTF-8 or UTF-16 by a byte order mark, UTF-8, else Windows-1252). Lines
// may end in CR LF, LF or CR.
//
// What a divide can cut is a sheet for one file of audio tracks: FILE "name.wav" WAVE (or FLAC,
// for a sheet written beside a FLAC image that was decoded to WAVE since; the name may be any),
// then
// TRACK nn AUDIO lines, each with an INDEX 01 (where the track starts) and perhaps an INDEX 00
// (where its pre-gap starts) before it. Times are mm:ss:ff from the start of the file, in CD
// frames of 1/75 second; the minutes may exceed 99. TITLE and PERFORMER before the first TRACK
// are the sheet's, after one that track's. REM, CATALOG, CDTEXTFILE, FLAGS, ISRC, SONGWRITER,
// PREGAP and POSTGAP are read and ignored (PREGAP and POSTGAP are silence that is not in the
// file). Anything else is refused with the line it is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/text/charsets.h"
#include "cli/text/lengths.h"
#include "cli/text/utf8.h"

namespace clipwerk::cli {

// CD frames a second, the unit of a sheet's times.
inline constexpr uint64_t kCueFramesPerSecond = kCdFramesPerSecond;

struct CueTrack {
    int number = 0;                  // TRACK nn
    std::string title;               // its TITLE, or empty
    std::string performer;           // its PERFORMER, else the sheet's PERFORMER, else empty
    uint64_t start = 0;              // INDEX 01, in CD frames (75 a second)
    std::optional<uint64_t> pregap;  // INDEX 00, in CD frames, when given
    int line = 0;                    // the sheet's line of the TRACK command (1-based)
};

struct CueSheet {
    std::string title, performer;  // the sheet's own (before the first TRACK)
    std::string file;              // the FILE's name as written (quotes removed)
    int fileLine = 0;
    std::vector<CueTrack> tracks;
    Charset charset = Charset::kUtf8;  // what its text was read as
    bool charsetGuessed = false;       // Windows-1252, for a text that is not UTF-8
};

// Why a sheet cannot be cut: the line it is about (1-based; 0 for the sheet as a whole) and what
// is wrong there, in plain words that name what was found, without the line number.
struct CueError {
    int line = 0;
    std::string message;
};

// The sheet in `text` (its bytes as read, in `charset` or one guessed), or the first thing in it
// that a divide cannot use. All its strings are UTF-8.
std::variant<CueSheet, CueError> ParseCueSheet(const std::string& text,
                                               std::optional<Charset> charset = std::nullopt);

// The error for people: "line 7: TRACK 03 is MODE1/2352, ..." or, for line 0, the message alone.
std::string DescribeCueError(const CueError& error);

// A time in CD frames as a sheet writes it: mm:ss:ff (at least two digits of minutes).
std::string FormatCueTime(uint64_t frames);

// The pieces a divide makes of the sheet's FILE: one per track, each starting at its track's
// INDEX 01, so that an INDEX 00 pre-gap belongs to the track before. When track 1's INDEX 01 is
// not 0, the audio before it is a piece of its own, number 0, first.
//
// That is the usual way to cut a single-file rip into tracks: a track's pre-gap (from its INDEX
// 00 to its INDEX 01, the pause a CD player counts down before it) is the tail of the track
// before, so each track's file plays from its own first note, and a gapless album played from
// the track files runs on as it did from the disc. Audio before track 1's INDEX 01 is hidden
// from a player that starts at track 1 (often a hidden track, or just the disc's two seconds of
// lead-in silence); it is kept as a piece 00 of its own whether or not the sheet marks it with an
// INDEX 00, so that no audio of the file is lost. Piece 00 has no title and the sheet's
// performer. Every piece carries the sheet's TITLE, the album's.
struct CuePiece {
    int number;
    std::string title, performer;
    uint64_t start;          /* CD frames */
    std::string album = {};  // the sheet's TITLE
};
std::vector<CuePiece> PiecesOf(const CueSheet& sheet);

}  // namespace clipwerk::cli
