// The registrar script as a tree of keys, after its replacements have been made.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/registrar.h"

namespace clipwerk::server {

struct ScriptKey {
    enum class Mode { kNormal, kNoRemove, kForceRemove, kDelete };
    std::string name;
    Mode mode = Mode::kNormal;
    std::optional<std::string> defaultValue;
    std::vector<std::pair<std::string, std::string>> values;  // val name = s 'data'
    std::vector<ScriptKey> subkeys;
};

// Replaces every %NAME% of the script; false for an unknown name or a lone "%".
bool ExpandReplacements(const std::string& script, const Replacements& replacements,
                        std::string* out);

// The root keys of the script, named by their full names (HKCR becomes HKEY_CLASSES_ROOT);
// false for a malformed script.
bool ParseRegistrarScript(const std::string& text, std::vector<ScriptKey>* roots);

}  // namespace clipwerk::server
