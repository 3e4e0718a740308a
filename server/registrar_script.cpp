// The registration of the Clipwerk class: the registrar script (resource "REGISTRY" 101) and
// the object map's registry-update routine that runs it. The build makes the script from
// server/ClipwerkLib.rgs.in with the identifiers of ClipwerkLib.idl, as the string of
// registrar_script_text.h and, on Windows, as the file the resource embeds.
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
