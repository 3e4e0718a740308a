// Folder flushes: a new file's entry in its folder reaches stable storage only when the folder
// itself is flushed, so a job that must survive a power cut flushes the folders it created in.
#pragma once

#include <string>

#include "platform/output_place.h"

namespace clipwerk::platform {

// Flushes the entries of the folder that holds `path`. False, with GetLastError() set, when
// the folder cannot be opened or flushed. One operation for the fault seam.
bool FlushFolderOf(const std::string& path);
// The same for a planned output: the folder the output was made in, held since the plan, even
// when its name leads elsewhere by now.
bool FlushFolderOf(const OutputPlace& place);

}  // namespace clipwerk::platform
