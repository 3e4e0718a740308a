// clipwerk demo: a generated 10-second stereo tone, divided into three pieces and joined again,
// with a check that the joined audio is the tone's, byte for byte.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/commands/command_entry.h"
#include "cli/commands/commands.h"
#include "cli/jobs/context.h"
#include "cli/jobs/wave_probe.h"
#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

int DemoLine(const CommandLine& line) {
    NoWords(line);
    return RunDemo(line.common);
}

// Its jobs keep the free space that the user asks for, as any other job does.
const char* const kDemoOptions[] = {"floor"};

}  // namespace

const CommandEntry kDemoCommand = {
    .name = "demo",
    .usage = "demo",
    .summary = "divide a generated tone into three pieces and join them again.",
    .options = kDemoOptions,
    .run = DemoLine,
};

namespace {

// The messages in Steps spell out both figures, and its two lengths of 3000 ms must leave audio
// for a third piece.
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 10;

// Appends the low `bytes` bytes of the value, lowest first, whatever the machine's own order:
// 44100 (0xAC44) in 4 bytes gives 44 AC 00 00.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// 440 Hz on the left, 660 Hz on the right, at a third of full scale.
std::string ToneAudio() {
    std::string audio;
    audio.reserve(size_t{kRate} * kSeconds * 4);
    const double pi = std::acos(-1.0);
    for (uint32_t frame = 0; frame < kRate * kSeconds; ++frame) {
        // The time comes from the frame number rather than a running sum, so rounding errors do
        // not pile up over the 441000 frames.
        const double t = double(frame) / kRate;
        // The peak of 10000 fits int16_t, which the conversion from double needs; the fraction is
        // dropped. The left sample goes first in each 4-byte frame.
        Put(audio, static_cast<uint16_t>(static_cast<int16_t>(10000 * std::sin(2 * pi * 440 * t))),
            2);
        Put(audio, static_cast<uint16_t>(static_cast<int16_t>(10000 * std::sin(2 * pi * 660 * t))),
            2);
    }
    return audio;
}

// Builds the whole file in memory, a 44-byte header and then the audio, and writes it in one go.
bool WriteTone(const std::string& path, const std::string& audio) {
    std::string file = "RIFF";
    // The RIFF size does not count the file's first 8 bytes: 44 + 1764000 - 8 = 1764036.
    Put(file, 36 + static_cast<uint32_t>(audio.size()), 4);
    file += "WAVEfmt ";
    Put(file, 16, 4);
    Put(file, 1, 2);
    Put(file, 2, 2);
    Put(file, kRate, 4);
    Put(file, kRate * 4, 4);
    Put(file, 4, 2);
    Put(file, 16, 2);
    file += "data";
    Put(file, static_cast<uint32_t>(audio.size()), 4);
    file += audio;
    std::ofstream out(sys::PathOf(path), std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // Closing before the test lets a failure to flush the last bytes show in the result; a failed
    // open shows there too.
    out.close();
    return static_cast<bool>(out);
}

// The joined file is written by the frame-exact interface, whose header is its own.
std::string AudioOf(const std::string& path) {
    const WaveProbe probe = FramesView(ProbeWave(path));
    std::ifstream in(sys::PathOf(path), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(probe.dataPos));
    std::string audio(probe.AudioPresent(), '\0');
    in.read(audio.data(), static_cast<std::streamsize>(audio.size()));
    // A short or failed read gives an empty string, which cannot equal the tone, so Steps reports
    // it as a mismatch.
    return in ? audio : std::string();
}

// A step of the demo on standard output; -q silences it. Errors go to standard error always.
void Say(const CommonOptions& options, const std::string& line) {
    if (options.quiet) {
        return;
    }
    std::fputs((line + "\n").c_str(), stdout);
    // Flushed at once, so that the line keeps its place among the messages on standard error.
    std::fflush(stdout);
}

// Works inside `folder` and returns at the first step that fails, with that step's status. It
// leaves its files behind, since RunDemo removes the folder whichever return is taken.
int Steps(const std::string& folder, const CommonOptions& options) {
    const std::string tone = folder + "/tone.wav";
    const std::string audio = ToneAudio();
    if (!WriteTone(tone, audio)) {
        std::fprintf(stderr, "clipwerk: %s: cannot write the tone\n", tone.c_str());
        return kExitFailed;
    }
    Say(options, "1. made " + tone + ": a 10-second stereo tone, 16-bit, 44100 Hz");
    Say(options, "2. clipwerk divide " + tone + " -l 3000,3000 part-1.wav part-2.wav part-3.wav");
    const std::vector<std::string> pieces = {folder + "/part-1.wav", folder + "/part-2.wav",
                                             folder + "/part-3.wav"};
    // Two lengths for three outputs: the third piece takes the rest, about 4 of the 10 seconds.
    // This constructor leaves `way` unset, so the lengths say how to cut.
    int status = RunDivide(DivideRequest{tone, {3000, 3000}, pieces, std::nullopt}, options);
    if (status != kExitDone) {
        return status;
    }
    const std::string joined = folder + "/joined.wav";
    Say(options, "3. clipwerk combine -o " + joined + " part-1.wav part-2.wav part-3.wav");
    status = RunCombine(CombineRequest{pieces, joined}, options);
    if (status != kExitDone) {
        return status;
    }
    const bool same = AudioOf(joined) == audio;
    if (!same) {
        std::fprintf(stderr,
                     "clipwerk: %s: the joined audio is NOT the tone's (%zu bytes compared)\n",
                     joined.c_str(), audio.size());
        return kExitFailed;
    }
    Say(options, "4. the joined audio is byte for byte the tone's (" +
                     std::to_string(audio.size()) + " bytes compared)");
    return kExitDone;
}

}  // namespace

int RunDemo(const CommonOptions& options) {
    const std::string folder = sys::MakeTempDir("clipwerk-demo");
    if (folder.empty()) {
        std::fprintf(stderr, "clipwerk: cannot make a temporary folder (see TMPDIR)\n");
        return kExitFailed;
    }
    const int status = Steps(folder, options);
    std::error_code ignored;
    // The error_code form does not throw on a file system error, so a folder that cannot be
    // removed leaves the demo's status as it was.
    std::filesystem::remove_all(sys::PathOf(folder), ignored);
    if (status == kExitDone) {
        Say(options, "demo done; the temporary folder is removed again");
    } else {
        std::fprintf(stderr, "clipwerk: demo failed\n");
    }
    return status;
}

}  // namespace clipwerk::cli
