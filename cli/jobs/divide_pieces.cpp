/*
 * Works out a divide's cuts, frame counts and output names before anything is cut. PlanPieces
 * rejects clashing arguments, takes the way to divide from the request, a CUE sheet or a list
 * file, and resolves it against the source's rate and length. Wrong usage is thrown as a
 * UsageError; other refusals come back as text, where empty means success. A stop while reading
 * also comes back as text, so a caller must look at `stopped` to tell it from a refusal.
 */
#include "cli/jobs/divide_pieces.h"

#include "cli/jobs/cue_plan.h"
#include "cli/jobs/explain.h"
#include "cli/system/system.h"
#include "cli/text/lengths.h"
#include "cli/text/shown.h"

namespace clipwerk::cli {

namespace {

// The way the request asks for the pieces; the old form of lengths in milliseconds is a list
// of lengths.
DivideWay WayOf(const DivideRequest& request) {
    if (request.way) {
        return *request.way;
    }
    DivideWay way;
    for (const uint32_t ms : request.lengths) {
        // Widened before multiplying, as the product passes 32 bits from 4295 ms on: 3000 ms
        // becomes 3000000000.
        way.spans.push_back(Span{false, uint64_t{ms} * 1000000});
    }
    return way;
}

// Adds the items of -L or -T to the way; a refusal in words, or empty.
std::string ReadSpans(const DivideRequest& request, DivideWay& way, bool* stopped) {
    std::string text;
    if (std::string refusal = ReadListFile(request.wayFile, &text, stopped); !refusal.empty()) {
        return refusal;
    }
    const std::string shown = request.wayFile == "-" ? "standard input" : Shown(request.wayFile);
    const SpanLines lines = ParseSpanLines(text, request.cdFrames);
    if (lines.badLine != 0) {
        return shown + ", line " + std::to_string(lines.badLine) + ": '" + Excerpt(lines.badText) +
               "' is no length or time: give milliseconds (3000), seconds (90.5s), frames "
               "(123456f) or a time (1:30.250" +
               (request.cdFrames ? ", with --cd-frames two decimals of CD frames below 75)"
                                 : "; in CD frames 4:30.50cd)");
    }
    // A list without a bad line can still hold no span, and the divide would then go on with an
    // empty way.
    if (lines.spans.empty()) {
        return shown + ": it holds no length or time";
    }
    way.spans = lines.spans;
    return "";
}

}  // namespace

std::string ReadListFile(const std::string& name, std::string* text, bool* stopped) {
    int error = 0;
    const sys::TextRead end = sys::ReadText(name, kListBytes, text, &error);
    *stopped = end == sys::TextRead::kStopped;
    if (*stopped) {
        return "stopped";  // the caller says so as any stop before the job
    }
    const std::string shown = name == "-" ? "standard input" : Shown(name);
    if (end == sys::TextRead::kFailed) {
        return shown + ": cannot read it: " + OpenWords(error);
    }
    // Tested before the total size, so a text that breaks both limits is refused by its line,
    // which tells the user where to look.
    if (const int line = FirstLongLine(*text); line != 0) {
        return shown + ", line " + std::to_string(line) +
               ": it is longer than 4 KiB, more than a line of a list or a sheet may hold";
    }
    if (end == sys::TextRead::kTooLong) {
        return shown + ": it is longer than 16 MiB, more than a list or a sheet may hold";
    }
    return "";
}

CutGeometry GeometryOf(const WaveProbe& probe) {
    return CutGeometry{probe.sampleRate, probe.Frames()};
}

std::string PlanPieces(const DivideRequest& request, const std::string& source,
                       const WaveProbe& probe, DividePieces* pieces) {
    if (request.pattern && !request.outputs.empty()) {
        throw UsageError("give either -o PATTERN or the output names, not both");
    }
    if (!request.pattern && !request.cueSheet && request.outputs.empty()) {
        throw UsageError("divide needs output names or -o PATTERN");
    }
    // PlanCue takes its pattern as text, so this clash needs a test of `patternText` beside the
    // one of `pattern` above.
    if (request.cueSheet && !request.patternText.empty() && !request.outputs.empty()) {
        throw UsageError("give either -o PATTERN or the output names, not both");
    }
    DivideWay way = WayOf(request);
    std::vector<std::string> names = request.outputs;
    if (request.cueSheet) {
        std::string text;
        if (std::string refusal = ReadListFile(request.wayFile, &text, &pieces->stopped);
            !refusal.empty()) {
            return refusal;
        }
        // PlanCue returns no names when output names were given, so the insert below never mixes
        // the two. The notes are handed on only for a sheet that can be cut.
        CuePlan cue = PlanCue(request.wayFile, text, source, probe, request.patternText,
                              !request.outputs.empty(), request.cueCharset);
        if (!cue.refusal.empty()) {
            return cue.refusal;
        }
        pieces->notes = std::move(cue.notes);
        way = cue.way;
        names.insert(names.end(), cue.names.begin(), cue.names.end());
    } else if (!request.wayFile.empty()) {
        if (const std::string refusal = ReadSpans(request, way, &pieces->stopped);
            !refusal.empty()) {
            return refusal;
        }
    }
    const CutGeometry geometry = GeometryOf(probe);
    // The count covers only names given in the request; it is 0 when a pattern or the sheet names
    // the pieces.
    const WayCuts cuts =
        CutsOf(way, request.outputs.empty() ? 0 : request.outputs.size(), geometry);
    if (cuts.usage) {
        throw UsageError(cuts.refusal);
    }
    if (!cuts.refusal.empty()) {
        return source + ": " + cuts.refusal;
    }
    pieces->cuts = PlanCuts(cuts.cuts, geometry);
    pieces->frames = pieces->cuts.Frames();
    pieces->outputs = names;
    // Names from the pattern have to wait until the cuts tell how many pieces there are. They are
    // numbered from 1, so three pieces ask for Name(1) to Name(3).
    for (size_t i = 0; request.pattern && i < pieces->frames.size(); ++i) {
        pieces->outputs.push_back(request.pattern->Name(static_cast<int>(i + 1)));
    }
    std::vector<std::string> absolute;
    for (const std::string& output : pieces->outputs) {
        absolute.push_back(AbsolutePath(output));
    }
    // `pieces` is already filled when this refuses, so its contents count only if the returned
    // text is empty. The absolute paths serve this check alone; `outputs` keeps the names as
    // given.
    return PlanRefusal(pieces->cuts, absolute, geometry);
}

}  // namespace clipwerk::cli
