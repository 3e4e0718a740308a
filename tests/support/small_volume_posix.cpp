/*
 * Mounts a tmpfs on a folder inside the test's temporary folder and unmounts it on destruction, so
 * the volume must go before that folder does.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/small_volume.h"

namespace clipwerk::test {

SmallVolume::SmallVolume(const TempDir& dir, int megabytes) : root_(dir.File("volume")) {
    ::mkdir(root_.c_str(), 0755);
    const std::string options = "size=" + std::to_string(megabytes) + "m";
    mounted_ = ::mount("tmpfs", root_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallVolume::~SmallVolume() {
    if (mounted_) {
        ::umount(root_.c_str());
    }
}

void SmallVolume::FillLeaving(int leaveKB) const {
    // df gives the free KB and dd writes the difference: with 2048 free and leaveKB 100, it writes
    // 1948 blocks of 1024 bytes.
    const std::string command =
        "sh -c 'avail=$(df -k --output=avail \"" + root_ + "\" | tail -1); dd if=/dev/zero of=\"" +
        root_ + "/filler\" bs=1024 count=$((avail - " + std::to_string(leaveKB) + ")) 2>/dev/null'";
    ASSERT_EQ(0, std::system(command.c_str()));
}

bool SmallVolumesAvailable() { return ::geteuid() == 0; }

}  // namespace clipwerk::test
