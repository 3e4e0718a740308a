// A fresh folder under the system's temporary folder for one test, removed with its files after.
#pragma once

#include <string>

namespace clipwerk::test {

class Win32TempFolder {
public:
    Win32TempFolder();
    ~Win32TempFolder();
    Win32TempFolder(const Win32TempFolder&) = delete;
    Win32TempFolder& operator=(const Win32TempFolder&) = delete;

    // The folder's full path in UTF-8, with its trailing backslash.
    const std::string& Path() const { return path_; }
    // The full path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::wstring wide_;
    std::string path_;
};

// The UTF-16 form of UTF-8 text, for checks through the Win32 calls themselves.
std::wstring Wide(const std::string& narrow);

}  // namespace clipwerk::test
