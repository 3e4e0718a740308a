// Failures in plain words: one line that names the file and the cause, made from the failure the
// library recorded, the notification it posted and its reading of the files' headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/wave_probe.h"
#include "clipwerk/failure.h"

namespace clipwerk::cli {

// The library's own lines, shown with --verbose only.
using LogLines = std::vector<std::string>;

// Words for a system error met while opening, creating, reading or writing a file.
std::string OpenWords(int code);
std::string CreateWords(int code);
// For an input that the job met at its turn, opened already once when the job was planned.
std::string ReadWords(int code);
std::string WriteWords(int code);

// "name: cause" for a preparation refused over free space, or nothing when the failure has no
// such cause. `folder` is the output's folder.
std::optional<std::string> SpaceWords(const ClipwerkFailure& failure, const std::string& folder);
// The cause of a failed copy, naming the file that was being read or written.
std::string CopyWords(const ClipwerkFailure& failure, const std::string& source,
                      const std::string& output);
// How two consecutive inputs differ, or nothing when they agree.
std::optional<std::string> FormatDifference(const std::string& previousName,
                                            const WaveProbe& previous,
                                            const std::string& currentName,
                                            const WaveProbe& current);

std::string FolderOf(const std::string& path);

}  // namespace clipwerk::cli
