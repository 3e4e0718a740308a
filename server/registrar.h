// The registrar: applies a registration script to the registry file, in register or
// unregister mode. The script is the usual registrar syntax:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {...} = s 'Clipwerk Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Register mode creates the keys and sets their values (a ForceRemove key is removed first,
// a Delete key is removed). Unregister mode removes the named values, a ForceRemove key with
// everything in it, and any other key that is left without subkeys; NoRemove keys stay.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

// Names for %NAME% in the script, matched without regard to case; "%%" stands for "%".
using Replacements = std::vector<std::pair<std::string, std::string>>;

// Loads the registry file, applies the script and saves the file once: a script that fails to
// parse changes nothing. DISP_E_EXCEPTION for a malformed script or an unknown replacement, the
// system error as an HRESULT when the registry file cannot be read or written.
HRESULT RunRegistrarScript(const std::string& script, const Replacements& replacements,
                           bool registering);

// The replacements of this library's script: MODULE and Module_Raw (its own path, single
// quotes doubled for the script's quoted strings) and APPID. Fails with
// CLIPWERK_E_INSUFFICIENT_BUFFER for a path of 260 characters or more.
HRESULT ModuleReplacements(Replacements* replacements);

// The Clipwerk class's registrar script, as built into the library.
const char* ClipwerkRegistrarScript();

// The registry-update routine of the object map: the Clipwerk class's script.
HRESULT UpdateClipwerkRegistry(bool registering);

// The thread's last system error as an HRESULT, E_FAIL when there is none: the failure of a
// registry edit.
HRESULT LastSystemError();

// This library's full path.
std::string OwnModulePath();

}  // namespace clipwerk::server
