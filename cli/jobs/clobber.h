// Outputs that are there already. A job replaces no file of the user's unless -f (--force) lets
// it; an in-place job's target (the divide's source, the combine's first input) is no such file,
// since writing it is the job itself. A folder, a special file (a pipe, a device, a socket) or a
// symbolic link stands in an output's place even with -f: the job could not make a file there,
// and it writes through no link.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/name_keys.h"

namespace clipwerk::cli {

// The refusal for the first output in the way, naming it and the way out, or nothing when the
// job may go on. `keys` holds one key per output, `targetKey` the in-place target's (the source
// or the first input); an output that leads to the target is never in the way. With `force` only
// a name that is no regular file (a link included) is.
std::optional<std::string> ClobberRefusal(const std::vector<std::string>& outputs,
                                          const std::vector<NameKey>& keys,
                                          const NameKey& targetKey, bool force);

}  // namespace clipwerk::cli
