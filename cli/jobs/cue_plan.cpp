/*
 * Turns a CUE sheet into the cuts and names of a divide. PlanCue parses the sheet, notes what the
 * user should know, converts each later piece's start into a frame position in the source, and
 * then names the pieces if no output names were given. A fault in the sheet comes back as the
 * plan's refusal, while a bad name pattern is thrown as a UsageError.
 */
#include "cli/jobs/cue_plan.h"

#include <cstdio>
#include <variant>

#include "cli/commands/options.h"
#include "cli/jobs/explain.h"
#include "cli/jobs/name_keys.h"
#include "cli/text/cue_sheet.h"
#include "cli/text/lengths.h"
#include "cli/text/track_names.h"

namespace clipwerk::cli {

namespace {

std::string BaseName(const std::string& path) {
    // Both separators count on every platform, since a sheet may come from another one:
    // "C:\rips\a.wav" gives "a.wav".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Where(const std::string& sheetName, int line) {
    return line == 0 ? sheetName : sheetName + ", line " + std::to_string(line);
}

// Whether the sheet's FILE is the source: the same file, as named from the sheet's folder, or a
// file of the same name (a sheet made where the recording lay elsewhere).
bool NamesTheSource(const CueSheet& sheet, const std::string& sheetName,
                    const std::string& source) {
    NameKeys keys;
    const std::string named = AbsolutePath(FolderOf(AbsolutePath(sheetName)) + "/" + sheet.file);
    return SameKey(keys.Of(named), keys.Of(source), false) ||
           BaseName(sheet.file) == BaseName(source);
}

// Returns 0 when no track has the number; Where then names the sheet without a line.
int LineOfTrack(const CueSheet& sheet, int number) {
    for (const CueTrack& track : sheet.tracks) {
        if (track.number == number) {
            return track.line;
        }
    }
    return 0;
}

}  // namespace

CuePlan PlanCue(const std::string& sheetName, const std::string& sheetText,
                const std::string& source, const WaveProbe& probe, const std::string& patternText,
                bool named, std::optional<Charset> charset) {
    CuePlan plan;
    plan.way.kind = DivideWay::Kind::kCuts;
    plan.way.what = "the sheet's tracks";
    const auto parsed = ParseCueSheet(sheetText, charset);
    if (const auto* error = std::get_if<CueError>(&parsed)) {
        plan.refusal = Where(sheetName, error->line) + ": " + error->message;
        return plan;
    }
    const CueSheet& sheet = std::get<CueSheet>(parsed);
    if (sheet.charsetGuessed) {
        plan.notes.push_back(sheetName +
                             ": not UTF-8, so read as Windows-1252; if its names look wrong, "
                             "give its charset (--cue-charset Shift-JIS, for one)");
    }
    if (!NamesTheSource(sheet, sheetName, source)) {
        plan.notes.push_back(Where(sheetName, sheet.fileLine) + ": the sheet names \"" +
                             sheet.file + "\"; its tracks are cut from " + source);
    }
    const std::vector<CuePiece> pieces = PiecesOf(sheet);
    const long double end = static_cast<long double>(probe.Frames());
    // A cut lies between two pieces, so the first piece adds none: three pieces give two cuts.
    for (size_t i = 1; i < pieces.size(); ++i) {
        // The position may be fractional and is not rounded here. A start of 00:02:37 is 187 CUE
        // frames, which is 109956 at 44100 Hz but about 19946.67 at 8000 Hz.
        const long double at =
            static_cast<long double>(pieces[i].start) * probe.sampleRate / kCueFramesPerSecond;
        // A start exactly at the end is refused too, since the piece behind it would hold no
        // audio.
        if (at >= end) {
            plan.refusal = Where(sheetName, LineOfTrack(sheet, pieces[i].number)) + ": track " +
                           std::to_string(pieces[i].number) + " starts at " +
                           FormatCueTime(pieces[i].start) + ", not before the end of the source (" +
                           FormatFrames(probe.Frames(), probe.sampleRate) + ")";
            return plan;
        }
        plan.way.cutFrames.push_back(at);
    }
    // With output names given, `names` stays empty and the pattern is not even parsed.
    if (named) {
        return plan;
    }
    const std::string text = patternText.empty() ? kDefaultTrackPattern : patternText;
    const auto pattern = TrackPattern::Parse(text);
    if (!pattern) {
        throw UsageError("'" + text +
                         "' is no track name pattern: it may hold %n (track number), %t (title), "
                         "%p (performer), %a (album) and %%");
    }
    for (const CuePiece& piece : pieces) {
        plan.names.push_back(pattern->Name(piece));
    }
    return plan;
}

}  // namespace clipwerk::cli
