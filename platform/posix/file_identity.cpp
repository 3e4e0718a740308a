/*
 * Finds what a path leads to by asking the system first and working on the text only when nothing
 * is there. An existing file is identified by stat. Otherwise IdentifyFile follows dangling links
 * one at a time until it reaches a name that does not exist, and IdentifyNew then opens the folder
 * of that name to learn its device, inode and case rule.
 */
#include "platform/file_identity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace clipwerk::platform {

namespace {

constexpr int kMaxLinks = 40;  // as the system's own limit on links in one lookup
// File systems that ignore letter case in every folder: FAT, exFAT, NTFS and SMB shares.
constexpr unsigned long kFoldingFileSystems[] = {MSDOS_SUPER_MAGIC, 0x2011BAB0UL, 0x7366746EUL,
                                                 0x5346544EUL,      0xFF534D42UL, 0xFE534D42UL};
#ifndef FS_CASEFOLD_FL
constexpr int FS_CASEFOLD_FL = 0x40000000;
#endif

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Asks for the file system's type first, then for the folder's own flag, since some file systems
// set case folding per folder; when neither query works the folder counts as case-sensitive.
bool FolderIgnoresCase(int folder) {
    struct statfs info {};
    if (::fstatfs(folder, &info) == 0) {
        for (const unsigned long type : kFoldingFileSystems) {
            if (static_cast<unsigned long>(info.f_type) == type) {
                return true;
            }
        }
    }
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

// Letter case folded as the folding file systems fold the ASCII letters; other letters are
// compared as they are.
std::string Folded(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

// A link that leads to no file yet: where it leads, relative to the link's own folder.
bool FollowDanglingLink(std::string* path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path->c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    // readlink adds no NUL, so the length bounds the text. A link /a/x to out/b.wav leads on to
    // /a/out/b.wav.
    const std::string next(target, static_cast<size_t>(length));
    *path = next[0] == '/' ? next : FolderOf(*path) + "/" + next;
    return true;
}

bool IdentifyNew(const std::string& path, FileIdentity* identity) {
    const std::string name = NameOf(path);
    // An empty name comes from a trailing slash or an empty path, and the dots stand for folders,
    // so none can name a new file.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    struct stat info {};
    const bool known = ::fstat(folder, &info) == 0;
    identity->exists = false;
    identity->device = static_cast<uint64_t>(info.st_dev);
    identity->inode = static_cast<uint64_t>(info.st_ino);
    // Folding makes Mix.WAV and mix.wav equal where the folder treats them as one name.
    identity->name = known && FolderIgnoresCase(folder) ? Folded(name) : name;
    ::close(folder);
    return known;
}

}  // namespace

bool IdentifyFile(const std::string& original, FileIdentity* identity) {
    std::string path = original;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            *identity = FileIdentity{true, static_cast<uint64_t>(info.st_dev),
                                     static_cast<uint64_t>(info.st_ino), ""};
            return true;
        }
        // ENOENT alone leaves room for a new file; a loop of links or a denied folder ends here.
        if (errno != ENOENT) {
            return false;
        }
        // lstat does not follow the last link, so success here means that the name exists although
        // stat found nothing behind it.
        if (::lstat(path.c_str(), &info) != 0) {
            return IdentifyNew(path, identity);
        }
        if (!S_ISLNK(info.st_mode) || !FollowDanglingLink(&path)) {
            return false;
        }
    }
    return false;
}

}  // namespace clipwerk::platform
