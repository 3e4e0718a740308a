/*
 * Renders a planned divide and the probes of its files as text rows and JSON objects. PlanLines
 * and PiecesJson both walk view.plan.pieces and pair piece i with outputs[i] unchecked, so the
 * names must be at least as many as the pieces. Sizes and durations are derived here from frame
 * counts, the probe's frame size and its sample rate. Nothing is kept between calls, and no
 * function here opens a file itself.
 */
#include "cli/jobs/divide_report.h"

#include <cmath>
#include <cstdio>

#include "cli/text/lengths.h"

namespace clipwerk::cli {

namespace {

// How far a cut landed from its asked place, when it is a frame or more.
std::string MissWords(const PlannedPiece& piece, uint32_t rate) {
    // This has to come before the dereferences below: a piece without an asked end has nothing to
    // miss.
    if (!piece.askedEnd) {
        return "";
    }
    // Positive when the cut lands late. With first 1000, frames 500 and an asked end of 1498.6,
    // the miss is 1.4 and the row says "1 frame after".
    const long double miss = static_cast<long double>(piece.first + piece.frames) - *piece.askedEnd;
    // Tested before rounding, so a miss of 0.9 stays silent although llround would make it 1, and
    // the count printed below is never 0.
    if (std::fabs(miss) < 1) {
        return "";
    }
    const auto frames = static_cast<uint64_t>(std::llround(std::fabs(miss)));
    return "  (ends " + std::to_string(frames) + (frames == 1 ? " frame " : " frames ") +
           (miss < 0 ? "before" : "after") + " the asked " +
           FormatDuration(static_cast<double>(*piece.askedEnd / rate)) + ")";
}

std::string PieceRow(size_t index, const PlannedPiece& piece, const std::string& name,
                     const WaveProbe& probe) {
    // Only the numbers and the duration go through the fixed buffer; the name is appended as a
    // string, so a long path is not cut off.
    char row[160];
    std::snprintf(row, sizeof row, "  %5zu  %11llu  %10llu  %12llu  %-14s  ", index + 1,
                  static_cast<unsigned long long>(piece.first),
                  static_cast<unsigned long long>(piece.frames),
                  static_cast<unsigned long long>(piece.frames * probe.FrameBytes()),
                  FormatFrames(piece.frames, probe.sampleRate).c_str());
    return row + name + MissWords(piece, probe.sampleRate);
}

}  // namespace

std::vector<std::string> PlanLines(const PlanView& view) {
    const WaveProbe& probe = view.probe;
    const size_t count = view.plan.pieces.size();
    std::vector<std::string> lines;
    lines.push_back(view.source + ": " + std::to_string(probe.Frames()) + " frames (" +
                    FormatFrames(probe.Frames(), probe.sampleRate) + ") at " +
                    std::to_string(probe.sampleRate) + " Hz, " + ChannelWords(probe.channels) +
                    ", cut at whole frames");
    lines.push_back(std::to_string(count) + (count == 1 ? " piece" : " pieces") +
                    (view.inPlace ? ", in place: the first kept by the source itself" : "") + ":");
    // The headings follow the widths in PieceRow's format: in both, the name starts after 64
    // characters. Change the two together.
    lines.push_back("  piece  first frame      frames         bytes  duration        name");
    for (size_t i = 0; i < count; ++i) {
        lines.push_back(PieceRow(i, view.plan.pieces[i], view.outputs[i], probe));
    }
    // A single piece has no cut between pieces, so there is no miss to sum up.
    if (count > 1) {
        const long double worst = view.plan.worstMiss;
        char words[96];
        // %Lf needs long double arguments, which worst ensures in both. A worst miss of 0.5 at
        // 48000 Hz prints as "0.5 frames (0.010 ms)".
        std::snprintf(words, sizeof words, "%.1Lf frames (%.3Lf ms)", worst,
                      worst * 1000 / probe.sampleRate);
        lines.push_back(std::string("the cuts land at most ") + words + " from their asked places");
    }
    return lines;
}

JsonValue SourceJson(const std::string& path, const WaveProbe& probe) {
    // Turns a value into JSON null when the file was not opened. The argument is still computed
    // first, so Frames() and Seconds() are called on an unopened probe too.
    const auto read = [&](JsonValue value) { return probe.opened ? value : JsonValue(); };
    return JsonValue::Object()
        .Set("path", path)
        .Set("opened", probe.opened)
        .Set("accepted", probe.accepted)
        .Set("sample_rate", read(probe.sampleRate))
        .Set("channels", read(int{probe.channels}))
        .Set("bits_per_sample", read(int{probe.bitsPerSample}))
        .Set("block_align", read(int{probe.blockAlign}))
        .Set("data_bytes", read(probe.dataSize))
        .Set("frames", read(probe.Frames()))
        .Set("seconds", read(probe.Seconds()));
}

JsonValue WrittenJson(const std::string& path, const WaveProbe& probe, bool complete) {
    const auto held = [&](JsonValue value) { return probe.opened ? value : JsonValue(); };
    // The whole frames the file holds, whether or not its header counts them yet.
    const uint32_t frameBytes = probe.FrameBytes();
    // A frame size of 0 would divide by zero. A partial frame at the end is dropped: 1003 bytes of
    // 4-byte frames count as 250.
    const uint64_t frames = frameBytes == 0 ? 0 : probe.AudioPresent() / frameBytes;
    const double seconds = probe.sampleRate == 0 ? 0.0 : double(frames) / probe.sampleRate;
    // data_bytes is the probe's dataSize while frames come from the audio present, so the two can
    // disagree for an unfinished output; header_counts_all is true only when they match exactly.
    // Both closing flags are false, not null, for a file that was not opened.
    return JsonValue::Object()
        .Set("path", path)
        .Set("exists", probe.opened)
        .Set("file_bytes", held(probe.fileSize))
        .Set("data_bytes", held(probe.dataSize))
        .Set("frames", held(frames))
        .Set("seconds", held(seconds))
        .Set("header_counts_all",
             probe.opened && probe.accepted && probe.AudioPresent() == probe.dataSize)
        .Set("complete", probe.opened && complete);
}

// Probes nothing: the caller vouches that the piece is finished, and the three flags are set to
// true on that word. The keys and their order are those of WrittenJson, so a key added to one
// belongs in the other.
JsonValue FinishedJson(const std::string& path, const WaveProbe& source, uint64_t frames,
                       uint64_t fileBytes) {
    const uint32_t rate = source.sampleRate;
    return JsonValue::Object()
        .Set("path", path)
        .Set("exists", true)
        .Set("file_bytes", fileBytes)
        .Set("data_bytes", frames * source.FrameBytes())
        .Set("frames", frames)
        .Set("seconds", rate == 0 ? 0.0 : double(frames) / rate)
        .Set("header_counts_all", true)
        .Set("complete", true);
}

JsonValue PiecesJson(const PlanView& view) {
    JsonValue pieces = JsonValue::Array();
    const uint32_t rate = view.probe.sampleRate;
    for (size_t i = 0; i < view.plan.pieces.size(); ++i) {
        const PlannedPiece& piece = view.plan.pieces[i];
        // The last piece takes the rest: it has no asked end and no length of its own.
        const bool asked = piece.askedEnd.has_value();
        // length_ms comes from the planned frames, not from the asked length: 66150 frames at
        // 44100 Hz give 1500. asked_end_frame goes out as a double, so it can hold a fraction of a
        // frame.
        pieces.Push(
            JsonValue::Object()
                .Set("path", view.outputs[i])
                .Set("first_frame", piece.first)
                .Set("frames", piece.frames)
                .Set("bytes", piece.frames * view.probe.FrameBytes())
                .Set("seconds", rate == 0 ? 0.0 : double(piece.frames) / rate)
                .Set("length_ms", asked && rate != 0
                                      ? JsonValue(NearestFrame(piece.frames * 1000.0L / rate))
                                      : JsonValue())
                .Set("asked_end_frame",
                     asked ? JsonValue(static_cast<double>(*piece.askedEnd)) : JsonValue()));
    }
    return pieces;
}

}  // namespace clipwerk::cli
