// The registration of the Clipwerk class: the registrar script (resource "REGISTRY" 101) and
// the object map's registry-update routine that runs it.
#include "server/registrar.h"

namespace clipwerk::server {

namespace {

// The identifiers are those of guids.cpp.
constexpr const char kClipwerkScript[] = R"rgs(HKCR
{
	ClipwerkLib.Clipwerk.1 = s 'Clipwerk Class'
	{
		CLSID = s '{6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61}'
	}
	ClipwerkLib.Clipwerk = s 'Clipwerk Class'
	{
		CLSID = s '{6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61}'
		CurVer = s 'ClipwerkLib.Clipwerk.1'
	}
	NoRemove CLSID
	{
		ForceRemove {6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61} = s 'Clipwerk Class'
		{
			ProgID = s 'ClipwerkLib.Clipwerk.1'
			VersionIndependentProgID = s 'ClipwerkLib.Clipwerk'
			ForceRemove 'Programmable'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			'TypeLib' = s '{6B1E2F39-8C4D-4E5F-9A7B-1C2D3E4F5A61}'
		}
	}
}
)rgs";

}  // namespace

const char* ClipwerkRegistrarScript() { return kClipwerkScript; }

HRESULT UpdateClipwerkRegistry(bool registering) {
    Replacements replacements;
    const HRESULT made = ModuleReplacements(&replacements);
    if (FAILED(made)) {
        return made;
    }
    return RunRegistrarScript(kClipwerkScript, replacements, registering);
}

}  // namespace clipwerk::server
