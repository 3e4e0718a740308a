#include "cli/jobs/divide_report.h"

#include <cmath>
#include <cstdio>

#include "cli/text/lengths.h"

namespace clipwerk::cli {

namespace {

// How far a cut landed from its asked place, when it is a frame or more.
std::string MissWords(const PlannedPiece& piece, uint32_t rate) {
    if (!piece.askedEnd) {
        return "";
    }
    const long double miss = static_cast<long double>(piece.first + piece.frames) - *piece.askedEnd;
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
                    ", cut in blocks of " + std::to_string(probe.blockAlign) + " frames");
    lines.push_back(std::to_string(count) + (count == 1 ? " piece" : " pieces") +
                    (view.inPlace ? ", in place: the first kept by the source itself" : "") + ":");
    lines.push_back("  piece  first frame      frames         bytes  duration        name");
    for (size_t i = 0; i < count; ++i) {
        lines.push_back(PieceRow(i, view.plan.pieces[i], view.outputs[i], probe));
    }
    if (count > 1) {
        const long double worst = view.plan.worstMiss;
        char words[96];
        std::snprintf(words, sizeof words, "%.1Lf frames (%.3Lf ms)", worst,
                      worst * 1000 / probe.sampleRate);
        lines.push_back(std::string("the cuts land at most ") + words + " from their asked places");
    }
    return lines;
}

JsonValue SourceJson(const std::string& path, const WaveProbe& probe) {
    return JsonValue::Object()
        .Set("path", path)
        .Set("sample_rate", probe.sampleRate)
        .Set("channels", int{probe.channels})
        .Set("bits_per_sample", int{probe.bitsPerSample})
        .Set("block_align", int{probe.blockAlign})
        .Set("data_bytes", probe.dataSize)
        .Set("frames", probe.Frames())
        .Set("seconds", probe.Seconds());
}

JsonValue PiecesJson(const PlanView& view) {
    JsonValue pieces = JsonValue::Array();
    const uint32_t rate = view.probe.sampleRate;
    for (size_t i = 0; i < view.plan.pieces.size(); ++i) {
        const PlannedPiece& piece = view.plan.pieces[i];
        JsonValue item = JsonValue::Object()
                             .Set("name", view.outputs[i])
                             .Set("first_frame", piece.first)
                             .Set("frames", piece.frames)
                             .Set("bytes", piece.frames * view.probe.FrameBytes())
                             .Set("seconds", rate == 0 ? 0.0 : double(piece.frames) / rate);
        if (piece.askedEnd) {
            item.Set("length_ms", piece.ms)
                .Set("asked_end_frame", static_cast<double>(*piece.askedEnd));
        }
        pieces.Push(std::move(item));
    }
    return pieces;
}

}  // namespace clipwerk::cli
