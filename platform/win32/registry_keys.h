// The Windows registry itself, in its 32-bit view, as the 32-bit component sees it wherever it
// runs: a value that only the 64-bit view holds is not found. Each edit takes effect at once;
// the first that fails is kept, and Save() reports it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace clipwerk::platform {

// The name of the subkey under which a type library's file is registered for this system.
inline constexpr const char kTypeLibrarySystem[] = "win32";

class Registry {
public:
    // True: the registry is always there. Forgets an earlier edit's failure.
    bool Load();
    // False when an edit since Load() failed, with GetLastError() set to the system's code and
    // LastRegistryError() naming the key and the reason of the first that failed.
    bool Save() const;

    // A key that exists but cannot be opened for reading counts as there.
    bool HasKey(const std::string& key) const;
    // REG_SZ values only, up to their first NUL; REG_EXPAND_SZ and the other types read as
    // missing, as on the file registry.
    std::optional<std::string> Get(const std::string& key, const std::string& name) const;
    void CreateKey(const std::string& key);
    void Set(const std::string& key, const std::string& name, const std::string& value);
    // A key or value that is not there is no failure.
    void DeleteValue(const std::string& key, const std::string& name);
    // A root itself is never removed: that edit fails with ERROR_ACCESS_DENIED.
    void DeleteTree(const std::string& key);
    std::vector<std::string> SubKeys(const std::string& key) const;
    bool HasSubKeys(const std::string& key) const;
    bool IsEmpty(const std::string& key) const;

private:
    void Failed(int error, const std::string& key, const std::string& what);

    int error_ = 0;
    std::string words_;
};

}  // namespace clipwerk::platform
