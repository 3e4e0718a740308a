// IClipwerk's header check over a look at a file (server/file_look.h), for the exports that
// read a file: ClipwerkInspectWave alone, and beside the frame-exact layout from the same look.
#pragma once

#include <string>

#include "clipwerk/wave_check.h"
#include "server/file_look.h"

namespace clipwerk::server {

// Opens the look; on failure, the system's code in out->openError (also left as the last
// error) and whether the name leads to a folder.
bool OpenLook(const std::string& path, FileLook* look, ClipwerkWaveInspection* out);
// Fills the zero-filled *out from the open look.
void InspectLook(FileLook& look, ClipwerkWaveInspection* out);

}  // namespace clipwerk::server
