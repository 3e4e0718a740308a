// The registration of the Clipwerk class: the registrar script (resource "REGISTRY" 101) and
// the object map's registry-update routine that runs it. The script's text is
// server/ClipwerkLib.rgs, which the build turns into the string of registrar_script_text.h
// and, on Windows, also embeds as the resource; its identifiers are those of guids.cpp.
#include "server/registrar.h"
#include "server/registrar_script_text.h"

namespace clipwerk::server {

const char* ClipwerkRegistrarScript() { return generated::kClipwerkScript; }

HRESULT UpdateClipwerkRegistry(bool registering) {
    Replacements replacements;
    const HRESULT made = ModuleReplacements(&replacements);
    if (FAILED(made)) {
        return made;
    }
    return RunRegistrarScript(generated::kClipwerkScript, replacements, registering);
}

}  // namespace clipwerk::server
