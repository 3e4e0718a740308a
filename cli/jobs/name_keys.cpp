/*
 * Turns names into keys that can be compared, and finds names that lead to one file. NameKeys::Of
 * follows a name link by link to its final path and adds the file's device and inode when it
 * exists; RealFolder remembers each resolved folder, so one NameKeys object keeps seeing folders
 * as they first were. SameKey compares two keys and SharedFile a whole list, and for both an equal
 * path or an equal file id is enough.
 */
#include "cli/jobs/name_keys.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <tuple>

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

// The system gives up on a name after as many links.
constexpr int kMostLinks = 40;

// Bytes outside A to Z, those of multi-byte UTF-8 characters included, pass unchanged in any
// locale.
std::string Folded(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

using Pair = std::pair<size_t, size_t>;

// Of two pairs, the one whose later name comes first.
void KeepEarlier(std::optional<Pair>& best, size_t a, size_t b) {
    // The later place is compared first: (2, 5) beats (0, 6), and (1, 5) beats (2, 5).
    const Pair pair{std::min(a, b), std::max(a, b)};
    if (!best || std::tie(pair.second, pair.first) < std::tie(best->second, best->first)) {
        best = pair;
    }
}

// Sorts the places by `less` (ties by place) and keeps the earliest pair of neighbours that
// `same` takes for one file.
template <typename Less, typename Same>
void FindAdjacent(std::vector<size_t> places, Less less, Same same, std::optional<Pair>& best) {
    // Breaking ties by place keeps equal entries in list order, so a group at places 1, 4 and 7
    // offers (1, 4) and (4, 7), and its earliest pair is always among the neighbours.
    std::sort(places.begin(), places.end(),
              [&](size_t a, size_t b) { return less(a, b) || (!less(b, a) && a < b); });
    for (size_t i = 1; i < places.size(); ++i) {
        if (same(places[i - 1], places[i])) {
            KeepEarlier(best, places[i - 1], places[i]);
        }
    }
}

}  // namespace

NameKey NameKeys::Of(const std::string& name) {
    std::filesystem::path path = sys::PathOf(name);
    NameKey key;
    // Each pass resolves the folder, then follows at most one link in the last component. The
    // bound ends a cycle of links.
    for (int links = 0; links < kMostLinks; ++links) {
        const std::filesystem::path folder =
            sys::PathOf(RealFolder(sys::Utf8Of(path.parent_path())));
        path = folder / path.filename();
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        // Only the first pass looks at the name itself; later ones look at what its links give.
        if (links == 0) {
            key.entry = status.type();
        }
        // A path where nothing stands ends the loop too, and is kept as the name of the file to be
        // made.
        if (!std::filesystem::is_symlink(status)) {
            break;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        // A relative target counts from the folder that holds the link: /a/b/n linking to ../c/m
        // gives /a/c/m, whose folder the next pass resolves.
        path = (target.is_absolute() ? target : folder / target).lexically_normal();
    }
    key.path = sys::Utf8Of(path);
    // Where nothing stands, nothing is found by following links either.
    key.exists = key.entry != std::filesystem::file_type::not_found &&
                 sys::FileIdOf(key.path, &key.device, &key.inode);
    return key;
}

std::string NameKeys::RealFolder(const std::string& folder) {
    if (const auto found = folders_.find(folder); found != folders_.end()) {
        return found->second;
    }
    std::error_code error;
    // weakly_canonical resolves the part that exists and keeps the rest, so a folder yet to be
    // made gets a key as well. On an error the folder is remembered as it was given.
    const std::filesystem::path real =
        std::filesystem::weakly_canonical(sys::PathOf(folder), error);
    return folders_.emplace(folder, error ? folder : sys::Utf8Of(real)).first->second;
}

bool SameKey(const NameKey& a, const NameKey& b, bool foldCase) {
    // Both must exist, since the zero ids that keys start with would make two missing files look
    // like one.
    if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) {
        return true;
    }
    return foldCase ? Folded(a.path) == Folded(b.path) : a.path == b.path;
}

std::optional<std::pair<size_t, size_t>> SharedFile(const std::vector<NameKey>& keys,
                                                    bool foldCase) {
    std::vector<std::string> paths;
    paths.reserve(keys.size());
    for (const NameKey& key : keys) {
        paths.push_back(foldCase ? Folded(key.path) : key.path);
    }
    std::vector<size_t> all(keys.size());
    std::iota(all.begin(), all.end(), size_t{0});
    std::optional<Pair> best;
    FindAdjacent(
        all, [&](size_t a, size_t b) { return paths[a] < paths[b]; },
        [&](size_t a, size_t b) { return paths[a] == paths[b]; }, best);
    // Holds places in the full list, so pairs from this second sort can be weighed against those
    // found by path; `best` carries over between the two.
    std::vector<size_t> existing;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].exists) {
            existing.push_back(i);
        }
    }
    const auto id = [&](size_t i) { return std::tie(keys[i].device, keys[i].inode); };
    FindAdjacent(
        existing, [&](size_t a, size_t b) { return id(a) < id(b); },
        [&](size_t a, size_t b) { return id(a) == id(b); }, best);
    return best;
}

}  // namespace clipwerk::cli
