// A file held open by another process, as another program on the machine would hold it: opened
// for writing and shared with nobody, until the holder is let go.
#pragma once

#include <windows.h>

#include <string>

namespace clipwerk::test {

class HeldByAnotherProcess {
public:
    // Starts win32_hold_file.exe (beside the test program) on `path` and waits until it holds it.
    explicit HeldByAnotherProcess(const std::string& path);
    // Lets the holder go and waits for it to end.
    ~HeldByAnotherProcess();
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

    // True once the holder has the file open.
    bool holding() const { return holding_; }
    // Releases the file; true when the holder then ended well.
    bool Release();

private:
    HANDLE ready_ = nullptr;
    HANDLE release_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
    bool released_ = false;
};

}  // namespace clipwerk::test
