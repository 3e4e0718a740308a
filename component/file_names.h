// The component's file names: wide strings compared as the jobs need, and opened through their
// narrow form.
#pragma once

#include "clipwerk/types.h"
#include "platform/file.h"
#include "platform/file_identity.h"

#include <cstddef>

namespace clipwerk::component {

// Equal length and equal code units, letter case significant.
bool NamesEqual(BSTR a, BSTR b);
// Equal when only A-Z and a-z are folded, as the runtime's default locale compares, where the
// names' folder folds case as well; in a folder that tells case apart such names are two files.
bool NamesEqualIgnoringCase(BSTR a, BSTR b);
// Both names lead to one existing file (a link, another path form).
bool NamesShareFile(BSTR a, BSTR b);
// What the name leads to, existing or not; false when that cannot be told (no narrow form, a
// folder that does not exist), and then no file can be made under that name either.
bool IdentifyName(BSTR name, platform::FileIdentity* identity);

enum class NameCheck { kDistinct, kShared, kNoMemory };
// Whether two of `names` lead to one file; when they do, *first and *second are the first such
// pair by their places in the list. Sorting makes this n log n, whatever the number of names.
NameCheck FindNamesOfOneFile(const BSTR* names, size_t count, size_t* first, size_t* second);
// The place (from 1) of the first null name among `count`, 0 when every name is there.
LONG FirstMissingName(const BSTR* names, LONG count);
// A copy of all of the string's code units; null when it cannot be made.
BSTR CopyName(BSTR name);
// Replaces *target with a copy of `name`; false (target unchanged) when no copy can be made.
bool StoreName(BSTR* target, BSTR name);
// Opens the file a wide name designates; a name with no valid narrow form fails as a bad
// name.
bool OpenNamed(platform::File& file, BSTR name, platform::Access access, platform::Share share,
               platform::Disposition disposition);

}  // namespace clipwerk::component
