// What a name leads to, whether the file exists yet or not, so that two names of one file are
// found before either is written: an existing file is its device and inode (links followed,
// hard links alike); a file still to be made is the real folder it will be made in plus its
// name, folded where that folder ignores letter case.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace clipwerk::platform {

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;  // of the file, or of the folder it will be made in
    std::string name;    // a file still to be made: its name in that folder

    auto operator<=>(const FileIdentity&) const = default;
};

// False when the name leads nowhere that can be told apart (a folder that does not exist, a
// loop of links); such a name cannot be created either.
bool IdentifyFile(const std::string& path, FileIdentity* identity);

}  // namespace clipwerk::platform
