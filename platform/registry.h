// The registry: a text file in the .reg style, found at $CLIPWERK_REGISTRY, else
// $XDG_CONFIG_HOME/clipwerk/registry.reg (~/.config when unset). It is read anew for every
// query and written whole through a temporary file and a rename.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Brevane Corporation\Quorlin]
//   "QuorlinLogModulePath"="/usr/lib/libquorlinlog.so"
//   @="the key's default value"
//
// Key and value names compare without regard to case, as in the registry they stand for.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace clipwerk::platform {

class RegistryFile {
public:
    static std::string DefaultPath();

    explicit RegistryFile(std::string path = DefaultPath()) : path_(std::move(path)) {}

    // A missing file loads as an empty registry; false when the file exists but cannot be read.
    bool Load();
    // Writes the whole registry atomically, creating the file's directory when needed.
    bool Save() const;

    bool HasKey(const std::string& key) const;
    // The value named `name` ("" for the default value) of `key`.
    std::optional<std::string> Get(const std::string& key, const std::string& name) const;
    void CreateKey(const std::string& key);
    void Set(const std::string& key, const std::string& name, const std::string& value);
    void DeleteValue(const std::string& key, const std::string& name);
    // Removes `key` with all its subkeys.
    void DeleteTree(const std::string& key);
    // The names of the immediate subkeys of `key`.
    std::vector<std::string> SubKeys(const std::string& key) const;
    // True when `key` has neither values nor subkeys.
    bool IsEmpty(const std::string& key) const;

    const std::string& path() const { return path_; }

private:
    struct Value {
        std::string name;
        std::string data;
    };
    struct Key {
        std::string name;
        std::vector<Value> values;
    };

    Key* FindKey(const std::string& key);
    const Key* FindKey(const std::string& key) const;
    void Parse(const std::string& text);

    std::string path_;
    std::vector<Key> keys_;
};

// One value read straight from the registry file: empty when the file, key or value is missing.
std::optional<std::string> ReadRegistryValue(const std::string& key, const std::string& name);

}  // namespace clipwerk::platform
