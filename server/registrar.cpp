/*
 * Applies a registrar script to the registry, or undoes it. The script's replacements are filled
 * in, the text is parsed into a tree of keys, and Register or Unregister walks that tree between
 * the registry's Load and Save. The values for the replacements come from the library's own path.
 */
#include "server/registrar.h"

#include <string>

#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/narrow.h"
#include "platform/registry.h"
#include "platform/thread_text.h"
#include "server/registrar_parse.h"

namespace clipwerk::server {

namespace {

using platform::Registry;
using Mode = ScriptKey::Mode;

// The registrar's module-name buffer holds 260 characters with the terminating NUL.
constexpr size_t kModuleBuffer = 260;

// Intermediate keys get no entry of their own: the registry then looks as before once the keys
// under them are removed again.
void Register(Registry& registry, const std::string& path, const ScriptKey& key) {
    // The script asks for this key to be gone, so its values and subkeys are not looked at.
    if (key.mode == Mode::kDelete) {
        registry.DeleteTree(path);
        return;
    }
    // Clears what an earlier registration left, before the new values go in.
    if (key.mode == Mode::kForceRemove) {
        registry.DeleteTree(path);
    }
    if (key.defaultValue) {
        registry.Set(path, "", *key.defaultValue);
    }
    for (const auto& [name, data] : key.values) {
        registry.Set(path, name, data);
    }
    // With no value to set and no subkey to lead to, nothing else would bring this key into being.
    if (key.mode != Mode::kNoRemove && !key.defaultValue && key.values.empty() &&
        key.subkeys.empty()) {
        registry.CreateKey(path);
    }
    for (const ScriptKey& subkey : key.subkeys) {
        Register(registry, path + "\\" + subkey.name, subkey);
    }
}

// Works from the leaves up: once the script's own subkeys are gone, any that remain were put there
// by others, and the key stays for them. A key marked for forced removal goes with all it holds.
void Unregister(Registry& registry, const std::string& path, const ScriptKey& key) {
    if (key.mode == Mode::kForceRemove) {
        registry.DeleteTree(path);
        return;
    }
    if (key.mode == Mode::kDelete) {
        return;
    }
    for (const ScriptKey& subkey : key.subkeys) {
        Unregister(registry, path + "\\" + subkey.name, subkey);
    }
    // Removed one by one, since the key itself may stay.
    for (const auto& [name, data] : key.values) {
        registry.DeleteValue(path, name);
    }
    if (key.mode != Mode::kNoRemove && !registry.HasSubKeys(path)) {
        registry.DeleteTree(path);
    }
}

// A single quote ends a string in the script, so one inside a path is doubled: it's becomes it''s.
std::string DoubledQuotes(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out.push_back(c);
        if (c == '\'') {
            out.push_back('\'');
        }
    }
    return out;
}

}  // namespace

// Call it straight after the failed step, before another call can change the last error. With no
// code recorded, E_FAIL keeps the failure a failure.
HRESULT LastSystemError() {
    const int code = platform::GetLastError();
    return code != 0 ? CW_WIN32_ERROR(code) : E_FAIL;
}

// Its own address names the module it was linked into, so a DLL gets its own path and not the host
// program's.
std::string OwnModulePath() {
    return platform::ModulePathOf(reinterpret_cast<const void*>(&OwnModulePath));
}

HRESULT ModuleReplacements(Replacements* replacements) {
    const std::string path = OwnModulePath();
    if (path.empty()) {
        return E_FAIL;
    }
    // The terminating NUL needs the last place: 259 characters pass, 260 are refused.
    if (platform::ToWide(path).size() >= kModuleBuffer) {
        return CLIPWERK_E_INSUFFICIENT_BUFFER;
    }
    *replacements = {
        {"MODULE", DoubledQuotes(path)}, {"Module_Raw", DoubledQuotes(path)}, {"APPID", ""}};
    return S_OK;
}

HRESULT RunRegistrarScript(const std::string& script, const Replacements& replacements,
                           bool registering) {
    std::string expanded;
    std::vector<ScriptKey> roots;
    // Comes before the registry is loaded, so a malformed script changes nothing.
    if (!ExpandReplacements(script, replacements, &expanded) ||
        !ParseRegistrarScript(expanded, &roots)) {
        return DISP_E_EXCEPTION;
    }
    Registry registry;
    if (!registry.Load()) {
        return LastSystemError();
    }
    for (const ScriptKey& root : roots) {
        // Starts one level down: a root only supplies the first part of the path and is never
        // itself written or removed.
        for (const ScriptKey& key : root.subkeys) {
            const std::string path = root.name + "\\" + key.name;
            registering ? Register(registry, path, key) : Unregister(registry, path, key);
        }
    }
    return registry.Save() ? S_OK : LastSystemError();
}

}  // namespace clipwerk::server

// The words are copied per thread, so that the pointer stays valid until the thread's next call.
extern "C" const char* ClipwerkRegistryError(void) {
    thread_local clipwerk::platform::ThreadText<1024> words;
    words.Set(clipwerk::platform::LastRegistryError());
    return words.c_str();
}
