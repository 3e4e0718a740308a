// The registry: values read by key and name, and the editing that registration does, through
// `Registry` as each backend provides it. Key paths are full and begin with the root's name:
// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS, as in
// "HKEY_LOCAL_MACHINE\SOFTWARE\Brevane Corporation\Quorlin". Key and value names compare
// without regard to case, and only string values are read.
//
// `Registry` has the same members on both backends:
//   bool Load();        ready to edit; false, with GetLastError() and LastRegistryError() set,
//                       when the registry cannot be used (Save() then fails as well)
//   bool Save() const;  true when every edit since Load() has taken effect; else false, with
//                       GetLastError() and LastRegistryError() set
//   HasKey(key), Get(key, name) ("" names the default value), CreateKey(key),
//   Set(key, name, value) (a string value, replacing a value of another type by that name),
//   DeleteValue(key, name), DeleteTree(key) (the key with all its subkeys), SubKeys(key) (the
//   immediate subkeys' names, in the order of their lower-case names), HasSubKeys(key),
//   IsEmpty(key) (neither values nor subkeys).
// Each backend names as well kTypeLibrarySystem: the key below a type library's version and
// locale ("1.0\0\win32") that holds the library's file on this system.
#pragma once

#include <optional>
#include <string>

#if defined(_WIN32)
#include "platform/win32/registry_keys.h"
#else
#include "platform/posix/registry_file.h"
#endif

namespace clipwerk::platform {

// Why the calling thread's latest registry load or save failed: the key or file it concerns and
// the reason. Empty when it succeeded.
std::string LastRegistryError();

// One string value of the registry: empty when the key or the value is missing, is not a
// string, or cannot be read.
std::optional<std::string> ReadRegistryValue(const std::string& key, const std::string& name);

}  // namespace clipwerk::platform
