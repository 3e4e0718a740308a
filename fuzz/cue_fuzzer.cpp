// Arbitrary bytes as a CUE sheet, and as a list of lengths, for the command's readers. Beyond no
// crash and no hang: a sheet that is read has tracks in order and pieces that begin in order,
// and the names made from it are single, safe components whatever the sheet's text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>

#include "cli/text/cue_sheet.h"
#include "cli/text/lengths.h"
#include "cli/text/track_names.h"
#include "cli/text/utf8.h"

namespace {

using namespace clipwerk::cli;

// Calls abort() instead of assert, so the checks still run in a build with NDEBUG, and a broken
// rule ends the process as a crash would, which is how libFuzzer notices the input.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "cue_fuzzer: %s\n", what);
        std::abort();
    }
}

void CheckName(const std::string& value) {
    // The limit of 200 counts bytes of the string, not characters, so a name of multi-byte
    // characters reaches it sooner.
    const std::string safe = SafeNameComponent(value);
    Require(!safe.empty() && safe.size() <= 200, "a safe name is empty or too long");
    Require(safe != "." && safe != "..", "a safe name is a dot name");
    Require(IsValidUtf8(safe), "a safe name is not UTF-8");
    for (const char c : safe) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would compare as -61 and fail the test
        // against 0x20; as unsigned it passes.
        const auto byte = static_cast<unsigned char>(c);
        Require(
            byte >= 0x20 && byte != 0x7F && std::string("/\\:*?\"<>|").find(c) == std::string::npos,
            "a safe name holds a character names cannot");
    }
}

void CheckSheet(const CueSheet& sheet) {
    Require(!sheet.tracks.empty(), "a sheet without tracks was read");
    for (size_t i = 1; i < sheet.tracks.size(); ++i) {
        // Strictly greater, so a repeated number fails while a gap passes: 1, 3 is in order, 1, 1
        // is not.
        Require(sheet.tracks[i].number > sheet.tracks[i - 1].number, "tracks out of order");
        Require(sheet.tracks[i].start > sheet.tracks[i - 1].start, "track starts out of order");
    }
    const auto pieces = PiecesOf(sheet);
    Require(!pieces.empty() && pieces.front().start == 0, "the first piece does not begin at 0");
    const auto pattern = TrackPattern::Parse(kDefaultTrackPattern);
    Require(pattern.has_value(), "the default pattern is refused");
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The test for 0 comes first because i - 1 would wrap around on the first piece.
        Require(i == 0 || pieces[i].start > pieces[i - 1].start, "pieces out of order");
        Require(IsValidUtf8(pieces[i].title) && IsValidUtf8(pieces[i].performer),
                "a sheet's text is not UTF-8 once read");
        CheckName(pieces[i].title);
        CheckName(pieces[i].performer);
        const std::string name = pattern->Name(pieces[i]);
        // A title such as "A/B" must lose its slash on the way through the pattern, or the name
        // would be a path with a folder in it.
        Require(name.find('/') == std::string::npos, "a track's name makes a folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = ParseCueSheet(text);
    if (const auto* sheet = std::get_if<CueSheet>(&parsed)) {
        CheckSheet(*sheet);
    } else {
        Require(!std::get<CueError>(parsed).message.empty(), "a refusal without words");
    }
    const SpanLines lines = ParseSpanLines(text);
    Require(lines.badLine == 0 || !lines.badText.empty(), "a bad line without its text");
    // The raw input skips the sheet reader here, so the name maker also meets empty text and bytes
    // that are not UTF-8, which CheckSheet rules out for titles.
    CheckName(text);
    return 0;
}
