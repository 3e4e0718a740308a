/*
 * Turns what a probe found behind the audio into words: TailRefusal gets the list from
 * ChunksBehindAudio, joins it with ChunkList and refuses the job unless the list is empty or
 * `drop` is set.
 */
#include "cli/jobs/tail_chunks.h"

namespace clipwerk::cli {

std::vector<std::string> ChunksBehindAudio(const WaveProbe& probe) {
    std::vector<std::string> found;
    // The pad byte of an odd-sized data chunk belongs to it.
    const uint64_t end = probe.AudioEnd() + (probe.dataSize % 2);
    // A lone pad byte is no loss: with AudioEnd() at 51 and an odd data size, a `chunksBehindEnd`
    // of 52 adds nothing, while 86 reports 34 bytes.
    if (probe.chunksBehindEnd > end) {
        const uint64_t bytes = probe.chunksBehindEnd - end;
        found.push_back("chunks of " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
                        " (tags such as a LIST)");
    }
    if (probe.id3v1Tag) {
        found.push_back("an ID3v1 tag");
    }
    return found;
}

std::string ChunkList(const std::vector<std::string>& chunks) {
    std::string list;
    for (const std::string& chunk : chunks) {
        list += (list.empty() ? "" : ", ") + chunk;
    }
    return list;
}

std::optional<std::string> TailRefusal(const std::string& name, const WaveProbe& probe,
                                       const std::string& job, bool drop) {
    const std::vector<std::string> chunks = ChunksBehindAudio(probe);
    if (chunks.empty() || drop) {
        return std::nullopt;
    }
    return name + ": its audio is followed by " + ChunkList(chunks) + ", which an in-place " + job +
           " would drop; give --drop-tags to drop them, or write to new files";
}

}  // namespace clipwerk::cli
