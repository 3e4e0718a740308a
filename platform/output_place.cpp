/*
 * Plans outputs by splitting each path, finding or opening its folder through a per-job cache, and
 * then looking at what stands at the name.
 */
#include "platform/output_place.h"

#include "platform/last_error.h"

namespace clipwerk::platform {

// Null with *error zero means the limit was reached, not a failure.
std::shared_ptr<const HeldFolder> OutputPlanner::FolderFor(const std::string& folder, int* error) {
    *error = 0;
    if (const auto known = folders_.find(folder); known != folders_.end()) {
        return known->second;
    }
    // Tested before opening, so at the limit even a new alias of a held folder gets null.
    if (held_ >= kFolderLimit) {
        return nullptr;
    }
    auto held = HeldFolder::Open(folder);
    if (held == nullptr) {
        *error = GetLastError();
        return nullptr;
    }
    // Two names of one folder share one handle.
    for (const auto& [name, other] : folders_) {
        if (other->device() == held->device() && other->inode() == held->inode()) {
            folders_.emplace(folder, other);
            return other;
        }
    }
    // Only a newly held folder raises held_; aliases add map entries alone, so folders_ can
    // outgrow it.
    folders_.emplace(folder, held);
    ++held_;
    return held;
}

void OutputPlanner::Plan(const std::string& path, OutputPlace* place) {
    *place = OutputPlace{};
    place->path = path;
    std::string folder;
    if (!SplitOutputPath(path, &folder, &place->name)) {
        place->name = path;
        return;
    }
    place->folderName = folder;
    place->folder = FolderFor(folder, &place->folderError);
    if (place->folderError == 0) {
        LookAtName(place->folder.get(), path, place->name, place);
    }
}

}  // namespace clipwerk::platform
