#include "cli/jobs/clobber.h"

#include <filesystem>
#include <system_error>

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

// What stands at a name that is no regular file, in words; nothing for a regular file.
std::optional<std::string> KindWords(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
        case file_type::regular:
            return std::nullopt;
        case file_type::directory:
            return "a folder";
        case file_type::fifo:
            return "a named pipe";
        case file_type::character:
        case file_type::block:
            return "a device";
        case file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

}  // namespace

std::optional<std::string> ClobberRefusal(const std::vector<std::string>& outputs,
                                          const std::vector<NameKey>& keys,
                                          const NameKey& targetKey, bool force) {
    for (size_t i = 0; i < outputs.size() && i < keys.size(); ++i) {
        if (SameKey(keys[i], targetKey, false)) {
            continue;
        }
        // Links not followed: the job never writes through a link at an output's name, so a
        // link there, dangling or not, stands in the output's place. The key looked once.
        const std::filesystem::file_type entry = keys[i].entry;
        const bool found = entry != std::filesystem::file_type::not_found &&
                           entry != std::filesystem::file_type::none;
        // A device that no folder lists (NUL, CON on Windows) is found only by opening it.
        const bool device = !found && sys::IsNotRegular(outputs[i]);
        if (!keys[i].exists && !found && !device) {
            continue;
        }
        if (entry == std::filesystem::file_type::symlink) {
            return outputs[i] +
                   ": it is a symbolic link; no job writes through one, even with -f (--force): "
                   "give another name, or remove the link";
        }
        // A name whose kind cannot be told (its folder is not searchable) is taken for a file.
        const auto kind = device  ? std::optional<std::string>("a device")
                          : found ? KindWords(entry)
                                  : std::nullopt;
        if (kind) {
            return outputs[i] + ": it is " + *kind +
                   ", not a file; no job writes over it, even with -f (--force): give another "
                   "name";
        }
        if (!force) {
            return outputs[i] + ": it exists already; give -f (--force) to replace it";
        }
    }
    return std::nullopt;
}

}  // namespace clipwerk::cli
