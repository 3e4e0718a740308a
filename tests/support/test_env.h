// The surroundings a test needs: a temporary folder, a registry file of its own whose log module
// records every message, wide names, the client window, and an independent WAVE reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points $CLIPWERK_REGISTRY at a registry file in `dir` whose log module (the capture module
// built with the tests) appends "format<TAB>formatted text" per message to a file.
class LogCapture {
public:
    explicit LogCapture(const TempDir& dir);
    ~LogCapture();
    // The formatted lines logged so far.
    std::vector<std::string> Lines() const;
    // The unformatted formats logged so far.
    std::vector<std::string> Formats() const;
    void Clear() const;
    const std::string& registryPath() const { return registry_; }
    const std::string& logPath() const { return log_; }

private:
    std::vector<std::pair<std::string, std::string>> Entries() const;
    std::string registry_;
    std::string log_;
};

// The capture log module's path (a shared library built beside the tests).
std::string CaptureModulePath();
// The project's own log module.
std::string QuorlinLogModulePath();

// An owned BSTR made from UTF-8 text.
class Bstr {
public:
    explicit Bstr(const std::string& text);
    explicit Bstr(const std::u16string& text);
    ~Bstr();
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
    BSTR get() const { return value_; }

private:
    BSTR value_;
};

// Owned BSTRs for an array argument.
class BstrArray {
public:
    explicit BstrArray(const std::vector<std::string>& names);
    BSTR* data() { return pointers_.data(); }
    LONG size() const { return static_cast<LONG>(pointers_.size()); }

private:
    std::vector<Bstr> owned_;
    std::vector<BSTR> pointers_;
};

struct Posted {
    UINT message;
    WPARAM code;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

constexpr UINT kFileDoneMessage = 0x8001;
constexpr UINT kEventMessage = 0x8002;

// A client window with a two-entry message table set on an object.
class ClientWindow {
public:
    ClientWindow();
    ~ClientWindow();
    HWND hwnd() const { return hwnd_; }
    // Sets the window and the table (file done, event) on the object.
    void Attach(IClipwerk* object) const;
    // Messages queued so far, without waiting.
    std::vector<Posted> Drain() const;
    // The next message, waiting up to timeoutMs (negative: for ever); false when none came.
    bool Wait(Posted* posted, int timeoutMs) const;

private:
    HWND hwnd_;
};

// A new object through the library's factory function; released at the end of the test.
class ObjectRef {
public:
    ObjectRef();
    ~ObjectRef();
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    IClipwerk* operator->() const { return object_; }
    IClipwerk* get() const { return object_; }

private:
    IClipwerk* object_ = nullptr;
};

// Polls the progress query until the job has ended; returns its final result (S_FALSE after
// success or a stop, E_FAIL after a failure). Gives up after `seconds`.
HRESULT WaitForJob(IClipwerk* object, double seconds = 30);

// What a reader other than ours reads from a file: Python's wave module on Linux, the system's
// RIFF reader (mmio) on Windows.
struct IndependentRead {
    bool ok = false;
    std::string error;
    int channels = 0;
    int sampleWidth = 0;
    int rate = 0;
    uint64_t frames = 0;
    Bytes audio;
};
IndependentRead ReadIndependently(const std::string& path);

// Makes the file `size` bytes long, sparse where the file system can, with the system's own
// calls (the C runtime of the Windows build sets file sizes in 32 bits only). Empty on success,
// else why not.
std::string GrowFile(const std::string& path, uint64_t size);

}  // namespace clipwerk::test
