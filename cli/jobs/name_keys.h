// Which names lead to one file, whether it exists yet or not. A name's key is its folder with
// every link resolved, and a last component that is a link followed to the name it gives, since
// creating through a link makes the file it names; for a file that exists, its device and inode
// too, which catch hard links. Sorting the keys finds the names that share a file in
// O(n log n), with two status queries per name (one when nothing stands there) and one per
// folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace clipwerk::cli {

struct NameKey {
    std::string path;  // the name with its links resolved
    // What stands at the name itself, links not followed, as looked at once for the key: the
    // checks of what an output would replace read it from here.
    std::filesystem::file_type entry = std::filesystem::file_type::none;
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

class NameKeys {
public:
    // The key of an absolute, lexically normal name.
    NameKey Of(const std::string& name);

private:
    std::string RealFolder(const std::string& folder);

    std::unordered_map<std::string, std::string> folders_;
};

// `foldCase` also takes two paths that differ only in the case of A to Z for one, as the
// library's own comparison of names may.
bool SameKey(const NameKey& a, const NameKey& b, bool foldCase);
// The places (earlier first) of the pair of names that share a file whose later name comes
// first in the list, or nothing when every name leads to a file of its own.
std::optional<std::pair<size_t, size_t>> SharedFile(const std::vector<NameKey>& keys,
                                                    bool foldCase);

}  // namespace clipwerk::cli
