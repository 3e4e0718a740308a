/*
 * Reads the text of a CUE sheet into a CueSheet, or stops at the first thing that cannot be used
 * and says where and why. Parser::Run decodes the text, splits it into lines and passes each to
 * Line, which picks a handler by keyword; the handlers fill one shared sheet, whose last track is
 * the one being read. Each returns an error or nothing, and an error ends the run. PiecesOf then
 * turns a finished sheet into the list of cuts, relying on the order of times that the parser has
 * enforced.
 */
#include "cli/text/cue_sheet.h"

#include <utility>

namespace clipwerk::cli {

namespace {

// Line ends are not blanks here, as Run has already cut them off.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through untouched.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// The blank-separated words of `text`.
std::vector<std::string_view> Words(std::string_view text) {
    // The words are views into the caller's text and must not outlive it.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        const size_t begin = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        if (i > begin) {
            words.push_back(text.substr(begin, i - begin));
        }
    }
    return words;
}

// Empty text is refused, so a missing part of a time such as "03::10" does not pass as zero.
bool AllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A number of at most `maxDigits` digits.
std::optional<uint64_t> Number(std::string_view text, size_t maxDigits) {
    // Leading zeros count towards the limit: with two digits allowed, "07" is read and "007" is
    // refused. The limit also keeps the sum below from overflowing, which holds for up to 19
    // digits.
    if (!AllDigits(text) || text.size() > maxDigits) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// mm:ss:ff in CD frames: minutes of any number of digits (up to a bound that keeps the sum far
// from overflow), seconds below 60 and frames below 75, each of those two of one or two digits.
std::optional<uint64_t> ParseTime(std::string_view text) {
    // "03:25:40" gives (3 * 60 + 25) * 75 + 40 = 15415 frames.
    const size_t first = text.find(':');
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto minutes = Number(text.substr(0, first), 9);
    const auto seconds = Number(text.substr(first + 1, second - first - 1), 2);
    // Takes all that follows the second colon, so a third colon ends up in this part and fails the
    // digit check.
    const auto frames = Number(text.substr(second + 1), 2);
    if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= kCueFramesPerSecond) {
        return std::nullopt;
    }
    return (*minutes * 60 + *seconds) * kCueFramesPerSecond + *frames;
}

// Double quotes around a bit of the sheet, in a message.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Pads to two digits whatever the sheet wrote, so track 7 is named TRACK 07 in messages.
std::string TrackName(int number) {
    return std::string("TRACK ") + (number < 10 ? "0" : "") + std::to_string(number);
}

// What a divide makes of a track type other than AUDIO, for the message that refuses it.
std::string TrackTypeProblem(const std::string& type) {
    // The type must already be in upper case. The result starts with a comma because it is put
    // straight after the type: "TRACK 03 is MODE1/2352, a data track".
    if (type.rfind("MODE1/", 0) == 0 || type.rfind("MODE2/", 0) == 0 ||
        type.rfind("CDI/", 0) == 0) {
        return ", a data track";
    }
    if (type == "CDG") {
        return ", a CD+G (karaoke graphics) track";
    }
    return ", not an audio track";
}

// The state of one reading of one sheet. Nothing resets the fields and Run moves the sheet out at
// its end, so each sheet needs a new Parser.
class Parser {
public:
    std::variant<CueSheet, CueError> Run(const std::string& text, std::optional<Charset> charset);

private:
    // This and the handlers below return nothing when the line was accepted, which includes lines
    // that are ignored.
    std::optional<CueError> Line(std::string_view line);
    std::optional<CueError> File(std::string_view rest);
    std::optional<CueError> Track(std::string_view rest);
    std::optional<CueError> Index(std::string_view rest);
    std::optional<CueError> Text(const std::string& keyword, std::string_view rest);
    // Checks that the track read so far is complete. It has to run before a new track is added and
    // once more after the last line.
    std::optional<CueError> EndTrack();
    // Blames the line being read; a problem of an earlier line or of the whole sheet needs a
    // CueError built by hand.
    CueError Error(std::string message) const { return CueError{line_, std::move(message)}; }

    CueSheet sheet_;
    // The line being read, 1-based; Run raises it before it calls Line.
    int line_ = 0;
    // Kept apart from the file's name, since FILE "" WAVE is accepted and leaves that name empty.
    bool fileSeen_ = false;
    // Of the track being read: where its INDEX 01 was read (0 when not yet).
    int startLine_ = 0;
};

std::variant<CueSheet, CueError> Parser::Run(const std::string& text,
                                             std::optional<Charset> charset) {
    const DecodedText decoded = DecodeText(text, charset);
    // Checked before any parsing, so a sheet in the wrong charset is reported as such and not as a
    // misspelt command.
    if (decoded.badLine != 0) {
        return CueError{decoded.badLine, std::string("this line is not ") +
                                             CharsetName(decoded.charset) +
                                             " text; give the sheet's charset with --cue-charset"};
    }
    sheet_.charset = decoded.charset;
    sheet_.charsetGuessed = decoded.guessed;
    // The lines and words handed to the handlers are views into decoded, which lives until Run
    // returns; what the sheet keeps is copied into strings.
    const std::string_view all = decoded.utf8;
    size_t begin = 0;
    // Equality is let in so that a last line without a line end is handled like the rest. Text
    // that ends in a line end gives one more empty line, which Line skips.
    while (begin <= all.size()) {
        size_t end = all.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        ++line_;
        if (auto error = Line(all.substr(begin, end - begin))) {
            return *error;
        }
        // Steps over the LF of a CR LF pair, which would otherwise count as an empty line and put
        // later line numbers off by one.
        if (end < all.size() && all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n') {
            ++end;
        }
        begin = end + 1;
    }
    // No further TRACK follows the last track, so its missing INDEX 01 can only be noticed here.
    if (auto error = EndTrack()) {
        return *error;
    }
    if (!fileSeen_) {
        return CueError{0, "the CUE sheet has no FILE line naming the WAVE file to cut"};
    }
    if (sheet_.tracks.empty()) {
        return CueError{0, "the CUE sheet has no TRACK, so there is nothing to cut"};
    }
    // Waits until all lines are read, because a track's own PERFORMER may come anywhere after its
    // TRACK line. An empty PERFORMER counts as none and takes the sheet's.
    for (CueTrack& track : sheet_.tracks) {
        if (track.performer.empty()) {
            track.performer = sheet_.performer;
        }
    }
    return std::move(sheet_);
}

std::optional<CueError> Parser::Line(std::string_view line) {
    line = Trim(line);
    if (line.empty()) {
        return std::nullopt;
    }
    size_t split = 0;
    // Only a blank ends the keyword, so TITLE"Song" is taken as one unknown word and refused.
    while (split < line.size() && !IsBlank(line[split])) {
        ++split;
    }
    const std::string keyword = Upper(line.substr(0, split));
    const std::string_view rest = Trim(line.substr(split));
    if (keyword == "FILE") {
        return File(rest);
    }
    if (keyword == "TRACK") {
        return Track(rest);
    }
    if (keyword == "INDEX") {
        return Index(rest);
    }
    if (keyword == "TITLE" || keyword == "PERFORMER") {
        return Text(keyword, rest);
    }
    static const char* const kIgnored[] = {"REM",  "CATALOG",    "CDTEXTFILE", "FLAGS",
                                           "ISRC", "SONGWRITER", "PREGAP",     "POSTGAP"};
    for (const char* ignored : kIgnored) {
        if (keyword == ignored) {
            return std::nullopt;
        }
    }
    return Error(Quoted(line.substr(0, split)) + " is not a CUE sheet command");
}

// The one argument of TITLE, PERFORMER or FILE's name: the text in double quotes (quotes inside
// it are kept), or the bare text.
std::optional<std::string> Argument(std::string_view text, std::string& problem) {
    // Bare text is returned whole, blanks and later quotes included, and may be empty.
    if (text.empty() || text.front() != '"') {
        return std::string(text);
    }
    // Searching from the end is what keeps inner quotes: "The "Big" One" gives The "Big" One. If
    // the only quote found is the opening one, the text was not closed.
    const size_t close = text.rfind('"');
    if (close == 0) {
        problem = "has an opening quote but no closing one";
        return std::nullopt;
    }
    if (close + 1 != text.size()) {
        problem = "has text after its closing quote: " + Quoted(text.substr(close + 1));
        return std::nullopt;
    }
    return std::string(text.substr(1, close - 1));
}

std::optional<CueError> Parser::File(std::string_view rest) {
    // The type is the last word and the name all that comes before it, so a bare name may hold
    // blanks too.
    const size_t split = rest.find_last_of(" \t");
    const std::string_view type = split == std::string_view::npos ? rest : rest.substr(split + 1);
    const std::string_view name =
        split == std::string_view::npos ? std::string_view() : Trim(rest.substr(0, split));
    // An empty rest is tested first because front may not be called on an empty type. A lone
    // quoted word passes on to the next check, which has the more fitting message.
    if (rest.empty() || (name.empty() && type.front() != '"')) {
        return Error("FILE needs the file's name and its type, as in FILE \"album.wav\" WAVE");
    }
    // A type that ends in a quote is really the end of the name: FILE "my album.wav" splits into
    // "my and album.wav".
    if (name.empty() || type.back() == '"') {
        return Error("FILE " + std::string(rest) +
                     " gives no type; the type of a WAVE file is WAVE, as in FILE \"album.wav\" "
                     "WAVE");
    }
    std::string problem;
    const auto file = Argument(name, problem);
    if (!file) {
        return Error("FILE's name " + problem);
    }
    // Comes before the check of the type, so a second FILE is reported as that whatever its type.
    if (fileSeen_) {
        return Error("a second FILE, " + Quoted(*file) + ": a divide cuts one file, and this " +
                     "sheet already named " + Quoted(sheet_.file) + " on line " +
                     std::to_string(sheet_.fileLine));
    }
    if (Upper(type) != "WAVE" && Upper(type) != "FLAC") {
        return Error("FILE " + Quoted(*file) + " is of type " + std::string(type) +
                     "; only a WAVE file can be cut");
    }
    fileSeen_ = true;
    sheet_.file = *file;
    sheet_.fileLine = line_;
    return std::nullopt;
}

std::optional<CueError> Parser::EndTrack() {
    // startLine_ and not the start time is tested, because 0 is a valid start. The error names the
    // line of the TRACK, not the line where the gap was noticed.
    if (!sheet_.tracks.empty() && startLine_ == 0) {
        const CueTrack& track = sheet_.tracks.back();
        return CueError{track.line, TrackName(track.number) +
                                        " has no INDEX 01, the time where the track starts"};
    }
    return std::nullopt;
}

std::optional<CueError> Parser::Track(std::string_view rest) {
    const auto words = Words(rest);
    if (words.size() != 2) {
        return Error("TRACK needs a number and a type, as in TRACK 01 AUDIO; found " +
                     Quoted("TRACK " + std::string(rest)));
    }
    const auto number = Number(words[0], 2);
    if (!number || *number < 1 || *number > 99) {
        return Error("the track number " + Quoted(words[0]) + " is not a number from 01 to 99");
    }
    const int n = static_cast<int>(*number);
    if (!fileSeen_) {
        return Error(TrackName(n) + " comes before any FILE; the FILE line naming the WAVE " +
                     "file must come first");
    }
    // Must run while the last track is still the old one. From here on, each track but the newest
    // is known to have a start, which Index relies on.
    if (auto error = EndTrack()) {
        return error;
    }
    // Numbers must rise but may skip or begin above 1: 03 then 05 is accepted, 05 then 05 is not.
    if (!sheet_.tracks.empty() && n <= sheet_.tracks.back().number) {
        return Error(TrackName(n) + " follows " + TrackName(sheet_.tracks.back().number) +
                     "; track numbers must increase");
    }
    const std::string type = Upper(words[1]);
    if (type != "AUDIO") {
        return Error(TrackName(n) + " is " + std::string(words[1]) + TrackTypeProblem(type) +
                     "; only audio tracks can be cut from a WAVE file");
    }
    CueTrack track;
    track.number = n;
    track.line = line_;
    sheet_.tracks.push_back(std::move(track));
    // Belongs with adding the track: the old value would make the new track look as if it already
    // had its INDEX 01.
    startLine_ = 0;
    return std::nullopt;
}

std::optional<CueError> Parser::Index(std::string_view rest) {
    const auto words = Words(rest);
    if (words.size() != 2) {
        return Error("INDEX needs a number and a time, as in INDEX 01 00:00:00; found " +
                     Quoted("INDEX " + std::string(rest)));
    }
    const auto number = Number(words[0], 2);
    if (!number) {
        return Error("the index number " + Quoted(words[0]) + " is not a number from 00 to 99");
    }
    const std::string name =
        "INDEX " + std::string(*number < 10 ? "0" : "") + std::to_string(*number);
    if (sheet_.tracks.empty()) {
        return Error(name + " comes before any TRACK; an index belongs to the track above it");
    }
    // Read for each index number, so a malformed time is refused even on an INDEX 02 that is
    // otherwise ignored.
    const auto time = ParseTime(words[1]);
    if (!time) {
        return Error(name + " has the time " + Quoted(words[1]) +
                     ", which is not a time: a time is minutes:seconds:frames (mm:ss:ff), with " +
                     "seconds below 60 and frames (1/75 second) below 75");
    }
    CueTrack& track = sheet_.tracks.back();
    const std::string trackName = TrackName(track.number);
    if (*number == 0) {
        if (startLine_ != 0) {
            return Error(trackName + "'s INDEX 00 comes after its INDEX 01 (line " +
                         std::to_string(startLine_) +
                         "); the pre-gap (INDEX 00) must come before the track's start");
        }
        if (track.pregap) {
            return Error(trackName + " has a second INDEX 00");
        }
        // The pre-gap may begin exactly where the track before starts, but not earlier. The first
        // track has none before it to compare with.
        if (sheet_.tracks.size() > 1 && *time < sheet_.tracks[sheet_.tracks.size() - 2].start) {
            const CueTrack& before = sheet_.tracks[sheet_.tracks.size() - 2];
            return Error(trackName + "'s pre-gap (INDEX 00) at " + FormatCueTime(*time) +
                         " is earlier than the start of " + TrackName(before.number) + " at " +
                         FormatCueTime(before.start) + "; the times are out of order");
        }
        track.pregap = *time;
        return std::nullopt;
    }
    // Such an index is neither stored nor compared with the other times, so its order goes
    // unchecked.
    if (*number != 1) {
        return std::nullopt;  // An index within the track, which a divide does not cut at.
    }
    if (startLine_ != 0) {
        return Error(trackName + " has a second INDEX 01 (the first is on line " +
                     std::to_string(startLine_) + ")");
    }
    // A pre-gap equal to the start is accepted and simply has no length.
    if (track.pregap && *track.pregap > *time) {
        return Error(trackName + "'s pre-gap (INDEX 00) at " + FormatCueTime(*track.pregap) +
                     " is later than its start (INDEX 01) at " + FormatCueTime(*time));
    }
    if (sheet_.tracks.size() > 1) {
        const CueTrack& before = sheet_.tracks[sheet_.tracks.size() - 2];
        // Equality is refused here, unlike for a pre-gap, because the track before would become a
        // piece of no length.
        if (*time <= before.start) {
            return Error(trackName + " starts at " + FormatCueTime(*time) + ", not later than " +
                         TrackName(before.number) + " at " + FormatCueTime(before.start) +
                         "; the times are out of order");
        }
    }
    track.start = *time;
    // Marks the track as complete for EndTrack, and is the line that a second INDEX 01 is told
    // about.
    startLine_ = line_;
    return std::nullopt;
}

std::optional<CueError> Parser::Text(const std::string& keyword, std::string_view rest) {
    std::string problem;
    auto value = Argument(rest, problem);
    if (!value) {
        return Error(keyword + " " + problem);
    }
    // Until the first TRACK the value is the sheet's, afterwards the latest track's. A repeated
    // command replaces the earlier value without an error.
    if (sheet_.tracks.empty()) {
        (keyword == "TITLE" ? sheet_.title : sheet_.performer) = std::move(*value);
    } else {
        (keyword == "TITLE" ? sheet_.tracks.back().title : sheet_.tracks.back().performer) =
            std::move(*value);
    }
    return std::nullopt;
}

}  // namespace

// The reverse of ParseTime: 15415 frames give 15415 / 4500 = 3 minutes, 205 % 60 = 25 seconds and
// 40 frames, so "03:25:40". Minutes are not wrapped and can grow past two digits.
std::string FormatCueTime(uint64_t frames) {
    const uint64_t minutes = frames / (60 * kCueFramesPerSecond);
    const uint64_t seconds = frames / kCueFramesPerSecond % 60;
    const uint64_t rest = frames % kCueFramesPerSecond;
    auto two = [](uint64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    return two(minutes) + ":" + two(seconds) + ":" + two(rest);
}

std::string DescribeCueError(const CueError& error) {
    if (error.line == 0) {
        return error.message;
    }
    return "line " + std::to_string(error.line) + ": " + error.message;
}

std::variant<CueSheet, CueError> ParseCueSheet(const std::string& text,
                                               std::optional<Charset> charset) {
    // A new Parser for each call, so that no line count or track is carried over from another
    // sheet.
    return Parser().Run(text, charset);
}

std::vector<CuePiece> PiecesOf(const CueSheet& sheet) {
    std::vector<CuePiece> pieces;
    // With a first start of 150 frames, a piece 0 at 0 comes before the track's piece at 150. The
    // number 0 cannot clash with a track, as the parser accepts none below 1.
    if (!sheet.tracks.empty() && sheet.tracks.front().start != 0) {
        pieces.push_back(CuePiece{0, "", sheet.performer, 0, sheet.title});
    }
    // A piece holds no end, only a start. For a parsed sheet the starts rise strictly, so the next
    // piece's start can serve as the end.
    for (const CueTrack& track : sheet.tracks) {
        pieces.push_back(
            CuePiece{track.number, track.title, track.performer, track.start, sheet.title});
    }
    return pieces;
}

}  // namespace clipwerk::cli
