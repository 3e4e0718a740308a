/*
 * Compares, copies and opens files by wide names, on two levels: the code units of the names, and
 * the identity of the file that a name leads to. Identity checks and opening first convert the
 * name to its narrow form, and a failed conversion counts as no match or as a failed open. The
 * search for duplicates sorts identities instead of comparing every pair of names.
 */
#include "component/file_names.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "clipwerk/bstr.h"
#include "platform/last_error.h"
#include "platform/narrow.h"

namespace clipwerk::component {

namespace {
// Only the 26 ASCII letters change: 'Q' becomes 'q', while an accented capital stays as it is.
OLECHAR Fold(OLECHAR c) { return (c >= u'A' && c <= u'Z') ? OLECHAR(c - u'A' + u'a') : c; }
bool FindShared(const BSTR* names, size_t count, size_t* first, size_t* second);
}  // namespace

bool NamesEqual(BSTR a, BSTR b) {
    const UINT length = SysStringLen(a);
    // SysStringLen gives 0 for null, so null and an empty string have equal lengths; the null
    // tests keep them apart. Two nulls are not equal either.
    if (a == nullptr || b == nullptr || length != SysStringLen(b)) {
        return false;
    }
    for (UINT i = 0; i < length; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

bool NamesEqualIgnoringCase(BSTR a, BSTR b) {
    const UINT length = SysStringLen(a);
    if (a == nullptr || b == nullptr || length != SysStringLen(b)) {
        return false;
    }
    for (UINT i = 0; i < length; ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    // Names that differ in case are one name only where their folder folds case (every folder
    // on Windows, few on Linux): the platform's identities, which fold there, tell.
    platform::FileIdentity first;
    platform::FileIdentity second;
    // Identical names are settled without asking the platform. For the others both identities must
    // be found, so a name that cannot be identified counts as different.
    return NamesEqual(a, b) ||
           (IdentifyName(a, &first) && IdentifyName(b, &second) && first == second);
}

bool NamesShareFile(BSTR a, BSTR b) {
    std::string first;
    std::string second;
    return platform::ToNarrow(a, &first) && platform::ToNarrow(b, &second) &&
           platform::SameFile(first, second);
}

bool IdentifyName(BSTR name, platform::FileIdentity* identity) {
    std::string narrow;
    return platform::ToNarrow(name, &narrow) && platform::IdentifyFile(narrow, identity);
}

NameCheck FindNamesOfOneFile(const BSTR* names, size_t count, size_t* first, size_t* second) {
    try {
        // The list, the narrow names and the identities need memory; running out is reported as
        // its own result, not as distinct names.
        return FindShared(names, count, first, second) ? NameCheck::kShared : NameCheck::kDistinct;
    } catch (const std::bad_alloc&) {
        return NameCheck::kNoMemory;
    }
}

namespace {
bool FindShared(const BSTR* names, size_t count, size_t* first, size_t* second) {
    std::vector<std::pair<platform::FileIdentity, size_t>> known;
    known.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        platform::FileIdentity identity;
        // A name that cannot be identified is left out, so it is never reported as part of a pair.
        if (IdentifyName(names[i], &identity)) {
            known.emplace_back(std::move(identity), i);
        }
    }
    // Orders by identity, then by place, which puts the names of one file side by side with their
    // places ascending.
    std::sort(known.begin(), known.end());
    bool found = false;
    for (size_t i = 1; i < known.size(); ++i) {
        // Neighbours are enough, but identity order is not list order. With one file at places 1
        // and 4 and another at 0 and 5, (1, 4) may be met first and (0, 5) must replace it.
        // `found` guards the first reading of *first and *second.
        if (known[i].first == known[i - 1].first &&
            (!found ||
             std::pair(known[i - 1].second, known[i].second) < std::pair(*first, *second))) {
            *first = known[i - 1].second;
            *second = known[i].second;
            found = true;
        }
    }
    return found;
}
}  // namespace

BSTR CopyName(BSTR name) {
    // The length is passed explicitly, so a null character inside the name does not cut the copy
    // short.
    return name == nullptr ? nullptr : SysAllocStringLen(name, SysStringLen(name));
}

bool StoreName(BSTR* target, BSTR name) {
    // Copied before the old string is freed, so `name` may be *target itself. A null name also
    // ends in false.
    BSTR copy = CopyName(name);
    if (copy == nullptr) {
        return false;
    }
    SysFreeString(*target);
    *target = copy;
    return true;
}

bool OpenNamed(platform::File& file, BSTR name, platform::Access access, platform::Share share,
               platform::Disposition disposition) {
    std::string narrow;
    if (!platform::ToNarrow(name, &narrow)) {
        // No open was tried, so the error is set here for callers that read the last error.
        platform::SetLastErrorKind(platform::ErrorKind::kBadName);
        return false;
    }
    return file.Open(narrow, access, share, disposition);
}

LONG FirstMissingName(const BSTR* names, LONG count) {
    for (LONG i = 0; i < count; ++i) {
        if (names[i] == nullptr) {
            // Zero-based i becomes a place from 1, leaving 0 free to mean none: a null at names[0]
            // gives 1.
            return i + 1;
        }
    }
    return 0;
}

}  // namespace clipwerk::component
