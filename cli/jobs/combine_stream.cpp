/*
 * Streams a combine in a fixed order: Refusal checks the probes, their whole frames are summed,
 * the header is built from that sum, and the inputs' audio is copied one after another.
 * WholeFrameBytes gives both the sum and each copy's length, so the header's count matches what is
 * copied. A refusal before the header leaves standard output untouched; a later failure leaves a
 * partial stream there.
 */
#include "cli/jobs/combine_stream.h"

#include "cli/jobs/explain.h"
#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

// Least significant byte first, as RIFF wants, whatever the machine's own order: 44100 (0xAC44)
// goes out as 44 AC 00 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void PutU16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Only whole frames are taken from each input: a broken frame at its end would shift every
// sample behind it.
uint64_t WholeFrameBytes(const WaveProbe& probe) { return probe.Frames() * probe.FrameBytes(); }

// Needs one probe per input, in the same order. An empty string means nothing was refused.
std::string Refusal(const std::vector<std::string>& inputs, const std::vector<WaveProbe>& probes) {
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!probes[i].opened) {
            return inputs[i] + ": " + OpenWords(probes[i].openError);
        }
        if (!probes[i].accepted) {
            return inputs[i] + ": " + probes[i].reason;
        }
        if (i > 0) {
            if (const auto differ =
                    FormatDifference(inputs[i - 1], probes[i - 1], inputs[i], probes[i])) {
                return *differ;
            }
        }
    }
    return "";
}

}  // namespace

std::string CanonicalHeader(const WaveProbe& format, uint32_t dataSize) {
    std::string header = "RIFF";
    // The RIFF size leaves out its own tag and itself, 8 of the 44 header bytes: 1000 bytes of
    // audio give 1036.
    PutU32(header, 36 + dataSize);
    header += "WAVEfmt ";
    PutU32(header, 16);
    PutU16(header, 1);
    PutU16(header, format.channels);
    PutU32(header, format.sampleRate);
    PutU32(header, format.sampleRate * format.FrameBytes());
    PutU16(header, static_cast<uint16_t>(format.FrameBytes()));
    PutU16(header, format.bitsPerSample);
    header += "data";
    PutU32(header, dataSize);
    return header;
}

int StreamCombine(const Context& context, const std::vector<std::string>& inputs,
                  const std::vector<WaveProbe>& probes, uint64_t largest) {
    if (const std::string refused = Refusal(inputs, probes); !refused.empty()) {
        return context.Fail(refused, {});
    }
    uint64_t total = 0;
    for (const WaveProbe& probe : probes) {
        total += WholeFrameBytes(probe);
    }
    // The sum is kept in 64 bits so that it cannot wrap before this test. The narrowing to 32 bits
    // below relies on it, so `largest` must itself fit 32 bits.
    if (total + 44 > largest) {
        return context.Fail(
            "standard output: the combined audio would pass 2 GiB, more than "
            "this command writes",
            {});
    }
    int error = 0;
    // Refusal has compared the formats, so the first probe speaks for the rest; the caller must
    // give at least one input.
    const std::string header = CanonicalHeader(probes[0], static_cast<uint32_t>(total));
    if (!sys::WriteStandardOutput(header.data(), header.size(), &error)) {
        return context.Fail("standard output: cannot write it: " + sys::ErrorText(error), {});
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        sys::StreamFailure failure;
        if (sys::CopyToStandardOutput(inputs[i], probes[i].dataPos, WholeFrameBytes(probes[i]),
                                      &failure)) {
            continue;
        }
        // Stopped() would not do here, because it says that nothing was written.
        if (failure.stopped) {
            context.Note(
                "clipwerk: stopped; standard output got less audio than its header "
                "counts");
            return context.Finish("stopped", kExitStopped);
        }
        return context.Fail(failure.outputFailed ? "standard output: cannot write it: " +
                                                       sys::ErrorText(failure.error)
                                                 : inputs[i] + ": " + ReadWords(failure.error),
                            {});
    }
    return context.Finish("done", kExitDone);
}

}  // namespace clipwerk::cli
