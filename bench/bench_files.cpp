/*
 * Reports failure through state rather than exceptions: a folder that could not be made leaves
 * path_ empty, so callers test path() before using File(), and the destructor then removes
 * nothing.
 */
#include "bench/bench_files.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/file.h"

namespace clipwerk::bench {

namespace fs = std::filesystem;

namespace {
// Folders of parallel runs differ by the clock; those of one run by a counter.
std::string UniqueName() {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return "clipwerk-bench-" + std::to_string(ticks) + "-" + std::to_string(counter++);
}
}  // namespace

BenchFolder::BenchFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        return;
    }
    const fs::path folder = base / UniqueName();
    // create_directory returns false without an error when the folder exists already; such a
    // folder is not adopted, so the destructor cannot delete contents this object did not make.
    if (fs::create_directory(folder, error) && !error) {
        path_ = folder.string();
    }
}

BenchFolder::~BenchFolder() {
    if (!path_.empty()) {
        std::error_code error;
        fs::remove_all(path_, error);
    }
}

bool WriteWholeFile(const std::string& path, const Bytes& bytes) {
    platform::File file;
    if (!file.Open(path, platform::Access::kWrite, platform::Share::kNone,
                   platform::Disposition::kCreateAlways)) {
        return false;
    }
    const bool written = file.Write(bytes.data(), bytes.size());
    // Close() comes first so that it runs even after a failed write.
    return file.Close() && written;
}

}  // namespace clipwerk::bench
