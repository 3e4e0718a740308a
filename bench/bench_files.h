// Files for the benchmarks that touch the disk: a fresh folder under the temporary directory
// ($TMPDIR), removed with its contents when the benchmark ends.
#pragma once

#include <string>

#include "bench/wave_layouts.h"

namespace clipwerk::bench {

class BenchFolder {
public:
    BenchFolder();
    ~BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // Empty when no folder could be made.
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes `bytes` to a new file at `path`; false when any step fails.
bool WriteWholeFile(const std::string& path, const Bytes& bytes);

}  // namespace clipwerk::bench
