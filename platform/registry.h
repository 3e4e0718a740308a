// The registry: values read by key and name, and the editing that registration does. Key paths
// are full and begin with the root's name: HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE or HKEY_USERS, as in
// "HKEY_LOCAL_MACHINE\SOFTWARE\Brevane Corporation\Quorlin". Key and value names compare
// without regard to case, and only string values are read.
//
// On Windows it is the registry itself, in its 32-bit view, as the 32-bit component sees it
// wherever it runs: each edit takes effect at once, and the first that fails is kept for Save().
// On POSIX it is a text file in the .reg style (platform/posix/registry_file.h): Load() reads
// it, the edits change what is held, and Save() replaces the file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace clipwerk::platform {

// The name of the subkey under a type library's version and locale ("1.0\0\win32") that holds
// the library's file on this system.
extern const char kTypeLibrarySystem[];

class Registry {
public:
    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Ready to edit; false, with GetLastError() and LastRegistryError() set, when the registry
    // cannot be used (Save() then fails as well). Forgets an earlier edit's failure.
    bool Load();
    // True when every edit since Load() has taken effect; else false, with GetLastError() and
    // LastRegistryError() naming the key and the reason of the first that failed.
    bool Save() const;

    // A key that exists but that Windows does not open for reading counts as there.
    bool HasKey(const std::string& key) const;
    // The string value named `name` ("" for the default value) of `key`, up to its first NUL.
    std::optional<std::string> Get(const std::string& key, const std::string& name) const;
    void CreateKey(const std::string& key);
    // Sets a string value; a value of another type by that name is replaced.
    void Set(const std::string& key, const std::string& name, const std::string& value);
    // A key or value that is not there is no failure.
    void DeleteValue(const std::string& key, const std::string& name);
    // Removes `key` with all its subkeys. On Windows a root itself is never removed: that edit
    // fails with ERROR_ACCESS_DENIED.
    void DeleteTree(const std::string& key);
    // The names of the immediate subkeys of `key`, in the order of their lower-case names.
    std::vector<std::string> SubKeys(const std::string& key) const;
    bool HasSubKeys(const std::string& key) const;
    // True when `key` has neither values nor subkeys.
    bool IsEmpty(const std::string& key) const;

private:
    // What the backend keeps between the calls.
    struct State;
    std::unique_ptr<State> state_;
};

// Why the calling thread's latest registry load or save failed: the key or file it concerns and
// the reason. Empty when it succeeded.
std::string LastRegistryError();

// One string value of the registry: empty when the key or the value is missing, is not a
// string, or cannot be read.
std::optional<std::string> ReadRegistryValue(const std::string& key, const std::string& name);

}  // namespace clipwerk::platform
