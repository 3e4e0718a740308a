// clipwerk info: the format, length and layout of each file, and whether it holds what its
// header says (cli/wave_verdict.h), with what the library's jobs make of it where they differ.
// Only what was read is shown: a header that the reading left before one of its fields shows
// no value for that field, not the zero the record holds for it. With --json the same as one
// document on standard output.
#include <cstdio>

#include "cli/commands/command_entry.h"
#include "cli/commands/commands.h"
#include "cli/jobs/context.h"
#include "cli/jobs/wave_verdict.h"
#include "cli/system/system.h"
#include "cli/text/byte_words.h"
#include "cli/text/json.h"
#include "cli/text/json_stream.h"
#include "cli/text/lengths.h"
#include "cli/text/shown.h"

namespace clipwerk::cli {

namespace {

int InfoLine(const CommandLine& line) {
    NeedWords(line, 1, "at least one file");
    return RunInfo(line.words, line.common);
}

const char* const kInfoOptions[] = {"json"};

}  // namespace

const CommandEntry kInfoCommand = {
    .name = "info",
    .usage = "info FILE...",
    .summary =
        "show the format, length and layout of each file, and whether\n"
        "it is accepted.",
    .options = kInfoOptions,
    .run = InfoLine,
};

namespace {

std::string Bytes(uint64_t count) { return Counted(count, "byte", "bytes"); }

constexpr uint64_t kId3v1Bytes = 128;

std::string ChunkList(const WaveProbe& probe) {
    std::string text;
    for (const ChunkSeen& chunk : probe.chunks) {
        text += (text.empty() ? "" : ", ") + QuotedBytes(chunk.id) + " at " +
                std::to_string(chunk.offset) + " (" + Bytes(chunk.size) + ")";
    }
    if (probe.chunkCount > probe.chunks.size()) {
        text += " and " + std::to_string(probe.chunkCount - probe.chunks.size()) + " more chunks";
    }
    return text.empty() ? "none" : text;
}

// Whether the layout is shown whole: for a file that holds what its header says, and for one
// whose only fault is what follows its RIFF chunk.
bool ShowsLayout(const WaveProbe& probe) {
    const AfterRiff after = JudgeAfterRiff(probe);
    return probe.sound || after == AfterRiff::kStray || after == AfterRiff::kStrayBeforeTag;
}

// What follows the audio of a file whose header reads right.
void PrintBehindAudio(const WaveProbe& probe) {
    if (const uint64_t uncounted = UncountedBytes(probe)) {
        std::printf(
            "  behind:   %s from byte %llu on, inside its RIFF chunk, are neither audio it "
            "counts nor a chunk\n",
            Bytes(uncounted).c_str(), static_cast<unsigned long long>(probe.chunksBehindEnd));
    }
    const uint64_t after = probe.BytesAfterRiff();
    if (after == 0) {
        return;
    }
    const bool onlyTag = probe.id3v1Tag && after == kId3v1Bytes;
    std::printf("  after:    %s follow its RIFF chunk, which ends at byte %llu: %s\n",
                Bytes(after).c_str(), static_cast<unsigned long long>(probe.RiffEnd()),
                onlyTag          ? "an ID3v1 tag"
                : probe.id3v1Tag ? "no part of its audio, the last 128 of them an ID3v1 tag"
                                 : "no part of its audio");
    if (!probe.accepted) {
        std::printf("  jobs:     clipwerk divide and combine refuse it while they are there\n");
    }
}

void PrintLayout(const WaveProbe& probe) {
    std::printf("  format:   %s\n", FormatWords(probe).c_str());
    std::printf("  frames:   %llu\n", static_cast<unsigned long long>(probe.Frames()));
    std::printf("  duration: %s\n", FormatDuration(probe.Seconds()).c_str());
    std::printf("  audio:    %llu bytes at offset %llu\n",
                static_cast<unsigned long long>(probe.dataSize),
                static_cast<unsigned long long>(probe.dataPos));
    std::printf("  file:     %llu bytes\n", static_cast<unsigned long long>(probe.fileSize));
    std::printf("  chunks:   %s\n", Shown(ChunkList(probe)).c_str());
    PrintBehindAudio(probe);
}

// A refused file: the fields that were read, and nothing for those that were not.
void PrintRejected(const WaveProbe& probe) {
    if (const std::string format = FormatWords(probe); !format.empty()) {
        std::printf("  format:   %s\n", format.c_str());
    }
    if (probe.layoutIntact && probe.HasData()) {
        if (probe.AudioPresent() < probe.dataSize) {
            std::printf("  audio:    %s\n", ClaimWords(probe).c_str());
        } else {
            std::printf("  audio:    %llu bytes at offset %llu\n",
                        static_cast<unsigned long long>(probe.dataSize),
                        static_cast<unsigned long long>(probe.dataPos));
        }
    }
    if (probe.Has(HeaderField::kRiffSize)) {
        std::printf("  riff:     its RIFF header announces %llu bytes\n",
                    static_cast<unsigned long long>(probe.RiffEnd()));
    }
    std::printf("  file:     %llu bytes\n", static_cast<unsigned long long>(probe.fileSize));
    if (probe.chunkCount != 0) {
        std::printf("  chunks:   %s\n", Shown(ChunkList(probe)).c_str());
    }
    if (!probe.layoutIntact) {
        return;
    }
    std::printf(
        "  repair:   its sizes do not count what it holds; if a job was interrupted, see "
        "'clipwerk repair'\n");
}

// Whether the file is one that only the frame-exact interface takes.
bool OnlyFramesTake(const WaveProbe& probe) {
    return probe.layout.accepted && !probe.layout.clipwerkAccepted;
}

std::string LayoutChunkList(const FramesLayout& layout) {
    std::string text;
    for (const LayoutChunkSeen& chunk : layout.chunks) {
        text += (text.empty() ? "" : ", ") + QuotedBytes(chunk.id) + " at " +
                std::to_string(chunk.offset) + " (" + Bytes(chunk.size) + ")";
    }
    if (layout.chunkCount > layout.chunks.size()) {
        text += " and " + std::to_string(layout.chunkCount - layout.chunks.size()) + " more chunks";
    }
    return text;
}

// "158760000 (1:00:00.000 after midnight)": bext counts the recording's first frame from midnight.
std::string TimeReferenceWords(const FramesLayout& layout) {
    std::string text = "time reference " + std::to_string(layout.timeReference);
    if (layout.sampleRate != 0) {
        text += " (" + FormatDuration(double(layout.timeReference) / layout.sampleRate) +
                " after midnight)";
    }
    return text;
}

std::string TagList(const FramesLayout& layout) {
    std::string text;
    for (const auto& [id, value] : layout.infoTags) {
        text += (text.empty() ? "" : ", ") + QuotedBytes(id) + " \"" + value + "\"";
    }
    return text.empty() ? "none" : text;
}

// The descriptive chunks that pieces and combined files carry.
void PrintMetadata(const FramesLayout& layout) {
    if (layout.hasBext) {
        std::printf("  bext:     %s\n", layout.hasTimeReference ? TimeReferenceWords(layout).c_str()
                                                                : "without a time reference");
    }
    if (layout.hasIxml) {
        std::printf("  iXML:     %s\n", Bytes(layout.ixmlBytes).c_str());
    }
    if (layout.hasListInfo) {
        std::printf("  tags:     %s\n", Shown(TagList(layout)).c_str());
    }
    if (layout.cuePoints != 0 || layout.cueLabels != 0) {
        std::printf("  cues:     %s, %s\n", Counted(layout.cuePoints, "point", "points").c_str(),
                    Counted(layout.cueLabels, "label", "labels").c_str());
    }
}

// The audio's extent as the frame-exact interface reads it: "RF64: 8820 frames (0.200 s), 26460
// bytes of audio at offset 138".
std::string LayoutWords(const FramesLayout& layout) {
    return layout.container + ": " + Counted(layout.frames, "frame", "frames") + " (" +
           FormatDuration(layout.Seconds()) + "), " + Bytes(layout.dataSize) +
           " of audio at offset " + std::to_string(layout.dataOffset);
}

// What the frame-exact interface reads in a file that IClipwerk refuses, and IClipwerk's
// refusal. Chunks are shown where the lines above showed none.
void PrintOnlyFrames(const WaveProbe& probe) {
    const FramesLayout& layout = probe.layout;
    std::printf("  layout:   %s, as the frame-exact interface IClipwerkFrames reads it\n",
                LayoutWords(layout).c_str());
    std::printf("  samples:  %s\n", SampleWords(layout).c_str());
    if (!ShowsLayout(probe) && probe.chunkCount == 0 && layout.chunkCount != 0) {
        std::printf("  other:    %s\n", Shown(LayoutChunkList(layout)).c_str());
    }
    if (!ShowsLayout(probe) && layout.bytesAfterRiff != 0) {
        std::printf("  after:    %s follow its RIFF chunk, which ends at byte %llu: %s\n",
                    Bytes(layout.bytesAfterRiff).c_str(),
                    static_cast<unsigned long long>(layout.riffEnd),
                    layout.id3v1Tag ? "an ID3v1 tag at their end" : "no part of its audio");
    }
    std::printf("  IClipwerk: the COM interface IClipwerk would refuse it: %s\n",
                Shown(probe.reason).c_str());
}

// The verdict is that of the command's jobs (`jobs`, FramesView's): a file that only the
// frame-exact interface takes is accepted, and the lines below say that IClipwerk would refuse it.
void PrintText(const std::string& path, const WaveProbe& probe, const WaveProbe& jobs) {
    if (probe.sound) {
        std::printf("%s: accepted\n", Shown(path).c_str());
    } else if (jobs.sound) {
        std::printf(
            "%s: accepted: clipwerk divide and combine take it, through the frame-exact "
            "interface IClipwerkFrames\n",
            Shown(path).c_str());
    } else {
        std::printf("%s: rejected: %s\n", Shown(path).c_str(), Shown(jobs.soundReason).c_str());
    }
    if (ShowsLayout(probe)) {
        PrintLayout(probe);
    } else {
        PrintRejected(probe);
    }
    if (OnlyFramesTake(probe)) {
        PrintOnlyFrames(probe);
    } else if (probe.layout.read && !probe.layout.accepted) {
        std::printf("  layout:   the frame-exact interface IClipwerkFrames refuses it too: %s\n",
                    Shown(probe.layout.reason).c_str());
    }
    if (probe.layout.accepted) {
        PrintMetadata(probe.layout);
    }
}

// The format fields that were read, under the names of the WAVE header's own fields.
void SetFormat(const WaveProbe& probe, JsonValue* file) {
    const auto set = [&](HeaderField field, const char* key, JsonValue value) {
        if (probe.Has(field)) {
            file->Set(key, std::move(value));
        }
    };
    set(HeaderField::kRiffSize, "riff_size", probe.riffSize);
    set(HeaderField::kFormatTag, "format_tag", int{probe.formatTag});
    if (probe.extension.read) {
        file->Set("sub_format", probe.extension.subFormat);
        if (probe.extension.tagged) {
            file->Set("sub_format_tag", int{probe.extension.subFormatTag});
        }
        file->Set("valid_bits_per_sample", int{probe.extension.validBits});
        file->Set("channel_mask", probe.extension.channelMask);
    }
    set(HeaderField::kChannels, "channels", int{probe.channels});
    set(HeaderField::kSampleRate, "sample_rate", probe.sampleRate);
    set(HeaderField::kByteRate, "byte_rate", probe.avgBytesPerSec);
    set(HeaderField::kBlockAlign, "block_align", int{probe.blockAlign});
    set(HeaderField::kBitsPerSample, "bits_per_sample", int{probe.bitsPerSample});
}

void SetAudio(const WaveProbe& probe, JsonValue* file) {
    if (!probe.HasData()) {
        return;
    }
    file->Set("data_offset", probe.dataPos);
    file->Set("data_bytes", probe.dataSize);
    const uint32_t frameBytes = probe.FrameBytes();
    const bool counted = probe.layoutIntact && frameBytes != 0 && probe.sampleRate != 0;
    if (counted) {
        file->Set("frames", probe.Frames());
        file->Set("seconds", probe.Seconds());
    }
    if (probe.AudioPresent() < probe.dataSize) {
        file->Set("data_bytes_present", probe.AudioPresent());
        if (counted) {
            const uint64_t frames = probe.AudioPresent() / frameBytes;
            file->Set("frames_present", frames);
            file->Set("seconds_present", double(frames) / probe.sampleRate);
        }
    }
}

JsonValue ChunkArray(const WaveProbe& probe) {
    JsonValue chunks = JsonValue::Array();
    for (const ChunkSeen& chunk : probe.chunks) {
        chunks.Push(JsonValue::Object()
                        .Set("id", chunk.id)
                        .Set("offset", chunk.offset)
                        .Set("size", chunk.size));
    }
    return chunks;
}

// What follows the audio, where the text shows it.
void SetBehindAudio(const WaveProbe& probe, JsonValue* file) {
    if (const uint64_t uncounted = UncountedBytes(probe)) {
        file->Set("uncounted",
                  JsonValue::Object().Set("offset", probe.chunksBehindEnd).Set("bytes", uncounted));
    }
    if (const uint64_t after = probe.BytesAfterRiff()) {
        file->Set("after_riff", JsonValue::Object()
                                    .Set("offset", probe.RiffEnd())
                                    .Set("bytes", after)
                                    .Set("id3v1_tag", probe.id3v1Tag));
    }
}

void SetLayoutFormat(const FramesLayout& layout, JsonValue* json) {
    json->Set("container", layout.container).Set("format_tag", int{layout.formatTag});
    if (layout.subFormatTag != 0) {
        json->Set("sub_format_tag", int{layout.subFormatTag});
    }
    json->Set("sample_kind", layout.isFloat ? "float" : "integer")
        .Set("bits_per_sample", int{layout.bitsPerSample})
        .Set("valid_bits_per_sample", int{layout.validBits})
        .Set("channels", int{layout.channels})
        .Set("channel_mask", layout.channelMask)
        .Set("sample_rate", layout.sampleRate)
        .Set("byte_rate", layout.byteRate)
        .Set("block_align", int{layout.blockAlign})
        .Set("frames", layout.frames)
        .Set("seconds", layout.Seconds())
        .Set("data_offset", layout.dataOffset)
        .Set("data_bytes", layout.dataSize)
        .Set("riff_end", layout.riffEnd);
    if (layout.container != "RIFF") {
        json->Set("ds64_sample_count", layout.sampleCount);
    }
}

void SetLayoutChunks(const FramesLayout& layout, JsonValue* json) {
    JsonValue chunks = JsonValue::Array();
    for (const LayoutChunkSeen& chunk : layout.chunks) {
        chunks.Push(JsonValue::Object()
                        .Set("id", chunk.id)
                        .Set("offset", chunk.offset)
                        .Set("size", chunk.size));
    }
    json->Set("chunks", std::move(chunks))
        .Set("chunk_count", layout.chunkCount)
        .Set("bytes_after_riff", layout.bytesAfterRiff)
        .Set("id3v1_tag", layout.id3v1Tag);
}

void SetLayoutMetadata(const FramesLayout& layout, JsonValue* json) {
    if (layout.hasBext) {
        json->Set("bext",
                  JsonValue::Object().Set("time_reference", layout.hasTimeReference
                                                                ? JsonValue(layout.timeReference)
                                                                : JsonValue()));
    }
    if (layout.hasIxml) {
        json->Set("ixml_bytes", layout.ixmlBytes);
    }
    if (layout.hasListInfo) {
        JsonValue tags = JsonValue::Array();
        for (const auto& [id, value] : layout.infoTags) {
            tags.Push(JsonValue::Object().Set("id", id).Set("value", value));
        }
        json->Set("info_tags", std::move(tags));
    }
    json->Set("cue_points", layout.cuePoints).Set("cue_labels", layout.cueLabels);
}

// The frame-exact interface's reading, and IClipwerk's verdict beside it.
JsonValue LayoutJson(const WaveProbe& probe) {
    const FramesLayout& layout = probe.layout;
    JsonValue json = JsonValue::Object();
    json.Set("accepted", layout.accepted);
    if (!layout.accepted) {
        json.Set("reason", layout.reason);
    } else {
        SetLayoutFormat(layout, &json);
        SetLayoutChunks(layout, &json);
        SetLayoutMetadata(layout, &json);
    }
    json.Set("iclipwerk_accepted", layout.clipwerkAccepted);
    if (!layout.clipwerkAccepted) {
        json.Set("iclipwerk_reason", probe.reason);
    }
    return json;
}

// The verdicts are those of the command's jobs, as the text's; the fields are those read.
JsonValue FileJson(const std::string& path, const WaveProbe& probe, const WaveProbe& jobs) {
    JsonValue file = JsonValue::Object();
    file.Set("path", path).Set("opened", probe.opened).Set("accepted", jobs.sound);
    if (!probe.opened) {
        file.Set("reason", OpenWords(probe.openError));
        return file;
    }
    if (!jobs.sound) {
        file.Set("reason", jobs.soundReason);
    }
    // The jobs' own verdict, where it differs.
    file.Set("jobs_accepted", jobs.accepted);
    if (!jobs.accepted && jobs.reason != jobs.soundReason) {
        file.Set("jobs_reason", jobs.reason);
    }
    SetFormat(probe, &file);
    SetAudio(probe, &file);
    file.Set("file_bytes", probe.fileSize);
    if (probe.chunkCount != 0) {
        file.Set("chunks", ChunkArray(probe));
        file.Set("chunk_count", probe.chunkCount);
    }
    if (ShowsLayout(probe)) {
        SetBehindAudio(probe, &file);
    }
    if (probe.layout.read) {
        file.Set("layout", LayoutJson(probe));
    }
    return file;
}

// What the document has ready, written at once.
void Write(JsonStream& json) { std::fputs(json.Take().c_str(), stdout); }

// One file; true when it holds what its header says. With --json its object is written as soon
// as the file is read, so that the document of many files never stands whole in memory.
// `firstRefusal` gets the first refused file's line, for the document's reason.
bool Describe(Context& context, const std::string& name, JsonStream* json,
              std::string* firstRefusal) {
    const std::string path = AbsolutePath(name);
    const WaveProbe probe = ProbeIdleWave(path);
    const WaveProbe jobs = FramesView(probe);
    if (!probe.opened) {
        context.Fail(path + ": " + OpenWords(probe.openError), {});
    } else if (json == nullptr) {
        PrintText(path, probe, jobs);
    }
    if (json != nullptr) {
        json->Item(FileJson(path, probe, jobs));
        Write(*json);
    }
    if (!jobs.sound && firstRefusal->empty()) {
        *firstRefusal =
            path + ": " + (probe.opened ? jobs.soundReason : OpenWords(probe.openError));
    }
    return jobs.sound;
}

}  // namespace

int RunInfo(const std::vector<std::string>& files, const CommonOptions& options) {
    // No job runs, so there are no library lines for --verbose to show.
    // The document is written here, file by file; the context only says what failed.
    CommonOptions plain = options;
    plain.verbose = false;
    plain.json = false;
    Context context(plain);
    JsonStream stream;
    JsonStream* json = options.json ? &stream : nullptr;
    if (json != nullptr) {
        stream.Begin(JsonDocument("info"));
        stream.BeginArray("files");
        Write(stream);
    }
    bool all = true;
    bool stopped = false;
    std::string firstRefusal;
    for (const std::string& file : files) {
        if (sys::StopRequested()) {
            stopped = true;
            break;
        }
        all = Describe(context, file, json, &firstRefusal) && all;
    }
    if (json != nullptr) {
        const char* outcome = stopped ? "stopped" : all ? "done" : "failed";
        const bool failed = !stopped && !all;
        stream.EndArray();
        stream.Member("outcome", outcome);
        stream.Member("reason", failed ? JsonValue(firstRefusal) : JsonValue());
        stream.End();
        Write(stream);
    }
    std::fflush(stdout);
    return stopped ? kExitStopped : all ? kExitDone : kExitFailed;
}

}  // namespace clipwerk::cli
