// ReadRegistryValue keeps the file it parsed last and parses it again only when the file has
// changed: the log relay asks for the log module's path with every message.
#include <time.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/posix/registry_file.h"
#include "platform/posix/registry_io.h"
#include "platform/registry.h"

namespace clipwerk::platform {

namespace {

// A file changed this soon before it was read may change again within the same tick of the
// file system's clock and keep its stamp: it is read again until it is older than that.
constexpr int64_t kSettleNs = 2'000'000'000;

struct Cache {
    std::mutex lock;
    std::string path;
    registry_io::FileStamp stamp;
    bool settled = false;
    std::shared_ptr<const RegistryFile> registry;  // null when the file cannot be used
};

// Never destroyed: a worker may log while the process exits.
Cache& TheCache() {
    static auto* cache = new Cache;
    return *cache;
}

int64_t NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

std::shared_ptr<const RegistryFile> CurrentRegistry(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    registry_io::FileStamp stamp;
    if (!registry_io::StampOf(path, &stamp)) {
        cache.registry.reset();
        cache.settled = false;
        return nullptr;
    }
    if (cache.settled && cache.path == path && cache.stamp == stamp) {
        return cache.registry;
    }
    const int64_t started = NowNs();
    std::string text;
    std::string words;
    auto registry = std::make_shared<RegistryFile>(path);
    const registry_io::Read read = registry_io::ReadWhole(path, &text, &stamp, &words);
    const bool usable = read == registry_io::Read::kDone && registry->LoadText(text);
    cache.path = path;
    cache.stamp = stamp;
    cache.settled = read != registry_io::Read::kMissing &&
                    std::max(stamp.modifiedNs, stamp.changedNs) < started - kSettleNs;
    cache.registry = usable ? std::move(registry) : nullptr;
    return cache.registry;
}

}  // namespace

std::optional<std::string> ReadRegistryValue(const std::string& key, const std::string& name) {
    const std::shared_ptr<const RegistryFile> registry =
        CurrentRegistry(RegistryFile::DefaultPath());
    return registry ? registry->Get(key, name) : std::nullopt;
}

}  // namespace clipwerk::platform
