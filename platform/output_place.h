// Where a job writes an output, resolved once when the job is planned: the output's folder,
// opened then and held, so that a folder swapped for a link later changes nothing; the name in
// that folder; and what stood at the name then. File::OpenOutput() creates the output only
// where nothing stood, and replaces a file only when it is the very file the plan saw; it never
// follows a link at the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/native_handle.h"

namespace clipwerk::platform {

// A folder resolved once and kept until the last place planned in it is dropped. On POSIX it is
// held open and the output is opened relative to it. On Windows it is its identity alone: a
// handle held on a folder turns its removal into a pending one that a new file inside still
// meets, so instead the output's open checks that the folder's name still leads to it (a
// folder removed meanwhile fails the open as it always did).
class HeldFolder {
public:
    // Opens the folder `path` names (with its separator; empty for the current folder); null,
    // with GetLastError() set, when it cannot be opened.
    static std::shared_ptr<const HeldFolder> Open(const std::string& path);
    HeldFolder(NativeFile native, std::string path, uint64_t device, uint64_t inode)
        : native_(native), path_(std::move(path)), device_(device), inode_(inode) {}
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    NativeFile native() const { return native_; }
    const std::string& path() const { return path_; }
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }

private:
    NativeFile native_;
    std::string path_;
    uint64_t device_;  // the volume's serial number on Windows
    uint64_t inode_;   // the file index on Windows
};

// What stood at an output's name when the job was planned.
enum class Found {
    kNothing,  // the output is created exclusively
    kFile,     // a regular file: only that very file is replaced
    kOther,    // a link, a folder, a device: no output is written there
};

struct OutputPlace {
    std::string path;        // the name as given
    std::string name;        // its last part, within the folder
    std::string folderName;  // the folder as this name gives it, with its separator
    // Null when the folder is not held: it could not be opened (folderError says why), or the
    // job already holds as many folders as it may, and then the output is opened by its path.
    std::shared_ptr<const HeldFolder> folder;
    int folderError = 0;
    Found found = Found::kNothing;
    uint64_t device = 0;  // of the file found: its device and inode, or on Windows the
    uint64_t inode = 0;   // volume's serial number and the file index
};

// Plans the outputs of one job, holding one folder for each distinct folder named.
class OutputPlanner {
public:
    // Beyond this many distinct folders, outputs are opened by their paths (still exclusively,
    // and never through a link at the name), so that a job cannot run out of descriptors.
    static constexpr size_t kFolderLimit = 64;

    // Resolves `path` into *place. A folder that cannot be opened is kept in the place, and
    // opening that output then fails with its error; a name that does not split into a folder
    // and a name in it (empty, ending in a separator) is opened by its path, where the system
    // refuses it as it always did. May throw std::bad_alloc.
    void Plan(const std::string& path, OutputPlace* place);
    void Clear() {
        folders_.clear();
        held_ = 0;
    }

private:
    std::shared_ptr<const HeldFolder> FolderFor(const std::string& folder, int* error);

    std::map<std::string, std::shared_ptr<const HeldFolder>> folders_;  // by the names given
    size_t held_ = 0;                                                   // distinct folders held
};

// The backend's parts of a plan: `path` split into its folder (with its separator, empty for
// the current folder) and its name, false when it has no name part; and what stands at `name`
// within `folder` (or at the path itself when no folder is held), links not followed.
bool SplitOutputPath(const std::string& path, std::string* folder, std::string* name);
void LookAtName(const HeldFolder* folder, const std::string& path, const std::string& name,
                OutputPlace* place);

}  // namespace clipwerk::platform
