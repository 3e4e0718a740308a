// Failures in plain words: one line that names the file and the cause, made from the library's
// diagnostic lines, the notification it posted and its reading of the files' headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/wave_probe.h"

namespace clipwerk::cli {

using LogLines = std::vector<std::string>;

// The first line holding `marker`, or nothing.
std::optional<std::string> FindLine(const LogLines& lines, const std::string& marker);
// The integer right after `marker` in the first line holding it.
std::optional<long long> NumberAfter(const LogLines& lines, const std::string& marker);
// Two integers "a/b" right after `marker`.
std::optional<std::pair<long long, long long>> PairAfter(const LogLines& lines,
                                                         const std::string& marker);

// Words for a system error met while opening, creating, reading or writing a file.
std::string OpenWords(int code);
std::string CreateWords(int code);
// For an input that the job met at its turn, opened already once when the job was planned.
std::string ReadWords(int code);
std::string WriteWords(int code);

// "name: cause" for a preparation refused over free space, or nothing when the lines show no
// such cause. `folder` is the output's folder.
std::optional<std::string> SpaceWords(const LogLines& lines, const std::string& method,
                                      const std::string& folder);
// The cause of a failed copy (the copy's own line), naming the file that was being written.
std::string CopyWords(const LogLines& lines, const std::string& source, const std::string& output);
// How two consecutive inputs differ, or nothing when they agree.
std::optional<std::string> FormatDifference(const std::string& previousName,
                                            const WaveProbe& previous,
                                            const std::string& currentName,
                                            const WaveProbe& current);

std::string FolderOf(const std::string& path);

}  // namespace clipwerk::cli
