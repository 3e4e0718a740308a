// The registry as the file that stands in for it: each Registry holds the file's lines from
// Load() until Save().
#include "platform/registry.h"

#include "platform/posix/registry_file.h"

namespace clipwerk::platform {

const char kTypeLibrarySystem[] = "linux";

struct Registry::State {
    RegistryFile file;
};

// Starts with no lines, on the path that DefaultPath() gives at this moment; nothing is read
// before Load().
Registry::Registry() : state_(std::make_unique<State>()) {}

// Defaulted here, below State, because std::unique_ptr needs the complete type to delete it.
Registry::~Registry() = default;

bool Registry::Load() { return state_->file.Load(); }

// Edits reach the disk only here, and after a failed Load() this fails with that same error.
bool Registry::Save() const { return state_->file.Save(); }

bool Registry::HasKey(const std::string& key) const { return state_->file.HasKey(key); }

// Gives nothing when the key or the value is missing, and also when the value is there but is not
// a string.
std::optional<std::string> Registry::Get(const std::string& key, const std::string& name) const {
    return state_->file.Get(key, name);
}

void Registry::CreateKey(const std::string& key) { state_->file.CreateKey(key); }

void Registry::Set(const std::string& key, const std::string& name, const std::string& value) {
    state_->file.Set(key, name, value);
}

void Registry::DeleteValue(const std::string& key, const std::string& name) {
    state_->file.DeleteValue(key, name);
}

void Registry::DeleteTree(const std::string& key) { state_->file.DeleteTree(key); }

std::vector<std::string> Registry::SubKeys(const std::string& key) const {
    return state_->file.SubKeys(key);
}

bool Registry::HasSubKeys(const std::string& key) const { return state_->file.HasSubKeys(key); }

bool Registry::IsEmpty(const std::string& key) const { return state_->file.IsEmpty(key); }

}  // namespace clipwerk::platform
