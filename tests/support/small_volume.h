// A small volume of its own for the disk-full tests, empty at the start of each test, which
// another process fills up to a point. On Linux a tmpfs mounted for the test (as root); on
// Windows a drive that scripts/test-windows maps to a tmpfs of that size, named in
// $CLIPWERK_SMALL_DRIVES ("8=S:,2=T:"), cleared for each test.
#pragma once

#include <string>

#include "tests/support/native_codes.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {

class SmallVolume {
public:
    SmallVolume(const TempDir& dir, int megabytes);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return mounted_; }
    std::string File(const std::string& name) const { return root_ + "/" + name; }
    // Fills the volume with a file of its own until `leaveKB` KB remain.
    void FillLeaving(int leaveKB) const;

private:
    std::string root_;
    bool mounted_ = false;
};

// Whether this test run can have small volumes: root on Linux, the drives mapped on Windows.
bool SmallVolumesAvailable();

}  // namespace clipwerk::test
