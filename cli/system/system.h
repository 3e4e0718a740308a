// The few operating-system services the command needs beyond the library: stop requests,
// terminals, the client window's wait, the environment, temporary folders, file names and the
// library's own location. system_posix.cpp and system_win32.cpp implement them, one chosen by the
// build, so that no other file of the command depends on the system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clipwerk/clipwerk.h"

namespace clipwerk::cli::sys {

// SIGINT, SIGTERM, SIGHUP and SIGPIPE (on Windows: Ctrl-C, Ctrl-Break and the console's close)
// set a flag and wake WaitForMessage instead of ending the process, so that a job is asked to
// stop and no file is left between two of its steps. A write to a standard error that nobody
// reads then fails with EPIPE, which the command ignores. A hang-up that the command was started
// to ignore (nohup) stays ignored.
void InstallStopHandlers();
bool StopRequested();
// The signal (or console event) that asked for the stop, 0 when none did.
int StopSignal();

// The command line as UTF-8 words, the program's name first. On Windows they come from the
// wide command line, so that names in any script reach the library whole.
std::vector<std::string> Arguments(int argc, char** argv);

// The client window that the library posts a job's messages to, on the calling thread.
HWND CreateMessageWindow();
void DestroyMessageWindow(HWND window);
// Takes one queued message without waiting; false when none is queued.
bool TakeMessage(HWND window, MSG* message);
// Waits until a message is posted to `window`, a stop is asked for or `timeout` passes (a
// negative one never does). On Windows the other windows of the thread, the object's own among
// them, have their messages dispatched too.
void WaitForMessage(HWND window, std::chrono::microseconds timeout);

// While it lives, the end of the started job of `object` posts `message` to `window`, so that
// WaitForMessage wakes for it as for the job's own messages; on Windows the object's own window
// does so by itself. Not active for an object that cannot tell its end (not this library's):
// its end is then seen only by asking.
class JobEndWatch {
public:
    JobEndWatch(IClipwerk* object, HWND window, UINT message);
    ~JobEndWatch();
    JobEndWatch(const JobEndWatch&) = delete;
    JobEndWatch& operator=(const JobEndWatch&) = delete;
    bool Active() const { return active_; }

private:
    bool active_ = false;
    void* waiter_ = nullptr;  // the system's own
};

// How the reading of a list or a sheet ended.
enum class TextRead {
    kWhole,    // to its end
    kStopped,  // a stop was asked for while it waited for more
    kTooLong,  // it holds more than the bound: what was read is its start
    kFailed,   // *error tells why
};
// The text of the named file, or of standard input for "-", read until its end, a stop or more
// than `bound` bytes. A FIFO without a writer, a pipe left open or a terminal keep it waiting
// only until the stop.
TextRead ReadText(const std::string& name, size_t bound, std::string* text, int* error);

// Whether the standard stream (0, 1 or 2) is a terminal (on Windows: a console).
bool IsTerminal(int fd);
// The width in columns of the terminal (console window) that the standard stream leads to, 0
// when it leads to none. When the terminal does not tell its width, COLUMNS, else 80.
int TerminalColumns(int fd);
bool SetEnvironment(const std::string& name, const std::string& value);
std::string Environment(const std::string& name);
// The value, or nothing when the variable is not set.
std::optional<std::string> FindEnvironment(const std::string& name);
// Sets the variable to `value`, or removes it when there is none.
bool RestoreEnvironment(const std::string& name, const std::optional<std::string>& value);

// A new private folder under $TMPDIR (or /tmp; on Windows the user's temporary folder); empty
// when none can be made.
std::string MakeTempDir(const std::string& prefix);

// A name as the system's shell takes it in one word: as it is when it holds only characters
// that no shell reads specially, else quoted.
std::string ShellWord(const std::string& name);

// The absolute, lexically normal form of a path; nothing when it has none. On Windows the
// system's own (GetFullPathNameW), which knows drive-relative names, UNC names (\\server\share)
// and the \\?\ form.
std::optional<std::string> FullPath(const std::string& path);

// A path from the command's UTF-8 text and back; on POSIX the bytes unchanged.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// A file of this process alone. Where the system allows, no folder lists it: it lives as long
// as it is open and is reached through `path()` (/proc/self/fd/N), so that nothing is left
// behind however the process ends, SIGKILL included. Elsewhere it is a named file in a private
// folder under $TMPDIR, removed with the folder when the object goes (on Windows always so: other
// modules, the log module among them, open it by its name).
class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // False when no such file can be made.
    bool Create(const std::string& prefix);
    const std::string& path() const { return path_; }
    bool Write(const std::string& text);
    // Everything from `offset` to the end as it is now.
    bool ReadFrom(uint64_t offset, std::string* text) const;

private:
    bool CreateNamed(const std::string& prefix);
    bool Reachable() const;
    void Close();

    int fd_ = -1;
    std::string path_;
    std::string folder_;  // only while a named file is kept
};

// The folder that holds the loaded library (libclipwerk.so, ClipwerkLib.dll), empty when it
// cannot be told.
std::string LibraryDir();

// A new object with one reference. On Linux from the library's factory function; on Windows
// through COM when the class is registered, else through the class factory of the
// ClipwerkLib.dll the command loaded (no registration needed).
HRESULT CreateClipwerk(IClipwerk** object);
// The log module's file name, and whether the command gives the library a registry file of its
// own that names the log module (POSIX). On Windows the library reads the system's registry,
// which the command leaves as it is: RegisteredLogModule tells what it names there.
extern const char kLogModuleName[];
extern const bool kOwnRegistry;
std::string RegisteredLogModule();
// The library's file and where its registration goes, as `clipwerk register` names them; an
// empty file where the command does not register the library (on Windows regsvr32 registers
// ClipwerkLib.dll).
std::string RegisteredLibrary();
std::string RegistrationPlace();

// True when a job (in this process or another) has the file open for writing.
bool BeingWritten(const std::string& path);
// Writes 4-byte little-endian values at their offsets of an existing file, without changing its
// length, and flushes them to stable storage. False with *error on failure, kBusyCode while a job
// has the file open.
struct FieldPatch {
    uint64_t offset;
    uint32_t value;
};
bool PatchFields(const std::string& path, const FieldPatch* patches, size_t count, int* error);
// Cuts an existing file at `length` and flushes it to stable storage, only while it still has
// `expected` bytes: otherwise *changed is set and nothing is written. False with *error (or
// *changed) on failure, kBusyCode while a job has the file open.
bool CutFile(const std::string& path, uint64_t length, uint64_t expected, bool* changed,
             int* error);

// The device and inode of the file a name leads to, links followed; false when there is none.
bool FileIdOf(const std::string& path, uint64_t* device, uint64_t* inode);

// Error codes are the system's, as the library logs them and as the functions here give them:
// the C library's codes on POSIX, Win32 error codes on Windows. CauseOf tells what one means
// for the command's words, alike on every system; the constants are the codes for a file that
// another job holds, for memory that ran out and for a failed read.
enum class Cause {
    kOther,
    kNoFile,    // no file or folder by that name
    kNoFolder,  // a part of the name that must be a folder is a file
    kDenied,    // no permission
    kFolder,    // a folder where a file must be
    kBusy,      // another job has the file open
    kReadOnly,  // the volume is read-only
    kNoSpace,   // the volume or the user's quota is full
    kExists,    // something is at a name that had to be free
    kLink,      // a symbolic link at a name that is never followed
};
Cause CauseOf(int code);
extern const int kBusyCode;
// A name that leads to a folder where a file must be. On Windows not the system's own code for
// it, which is the one of a denied access: ERROR_DIRECTORY_NOT_SUPPORTED.
extern const int kFolderCode;
// Not the system's: a name that leads to something other than a file or a folder (a FIFO, a
// device, a socket).
extern const int kNotRegularCode;
// Whether the name leads to such a thing.
bool IsNotRegular(const std::string& path);
extern const int kNoMemoryCode;
extern const int kIoCode;
// The code for an output whose name leads elsewhere than to the file the job was planned with.
extern const int kChangedCode;
// The system's words for an error code.
std::string ErrorText(int code);
// Whether the current user may read the file, or write into the folder.
bool CanRead(const std::string& path);
bool CanWriteInto(const std::string& folder);
// Standard output as a stream of bytes (never translated). False with *error when a write fails,
// such as when the program reading it has ended.
bool WriteStandardOutput(const void* data, size_t size, int* error);
// Copies `count` bytes of the file from `offset` on to standard output, a stop honoured between
// its chunks (*stopped). False with *error on a failed open, read or write; *outputFailed tells
// which side failed. A file that ends early fails as a read with kIoCode.
struct StreamFailure {
    bool stopped = false;
    bool outputFailed = false;
    int error = 0;
};
bool CopyToStandardOutput(const std::string& path, uint64_t offset, uint64_t count,
                          StreamFailure* failure);
// 0 when the current user may make files in the folder, else the system's code for why not.
int WriteIntoError(const std::string& folder);
// Makes one folder in an existing one; false with *error (the system's code) when it cannot.
bool MakeFolder(const std::string& path, int* error);

}  // namespace clipwerk::cli::sys
