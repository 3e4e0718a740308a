// What the independent readers make of a WAVE file: ffprobe's frame count, and the audio bytes
// ffmpeg and sox read, in the file's own encoding. Used by tests that run them as children.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_output.h"

namespace clipwerk::test {

// The frames ffprobe counts in the file's first stream, as text ("" when it reads none).
inline std::string FfprobeFrames(const std::string& path) {
    const ChildRun run = RunChild({"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts",
                                   "-of", "default=nw=1:nk=1", path});
    return run.output.substr(0, run.output.find('\n'));
}

inline std::string FfmpegAudio(const std::string& path) {
    const ChildRun run = RunChild(
        {"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", "data", "-"});
    EXPECT_TRUE(run.started && run.status == 0) << path;
    return run.output;
}

inline std::string SoxAudio(const std::string& path) {
    const ChildRun run = RunChild({"sox", path, "-t", "raw", "-"});
    EXPECT_TRUE(run.started && run.status == 0) << path;
    return run.output;
}

}  // namespace clipwerk::test
