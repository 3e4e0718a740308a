#include "component/file_names.h"

#include <cerrno>
#include <string>

#include "clipwerk/bstr.h"
#include "platform/last_error.h"
#include "platform/narrow.h"

namespace clipwerk::component {

namespace {
OLECHAR Fold(OLECHAR c) { return (c >= u'A' && c <= u'Z') ? OLECHAR(c - u'A' + u'a') : c; }
}  // namespace

bool NamesEqual(BSTR a, BSTR b) {
    const UINT length = SysStringLen(a);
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
    return true;
}

bool NamesShareFile(BSTR a, BSTR b) {
    std::string first;
    std::string second;
    return platform::ToNarrow(a, &first) && platform::ToNarrow(b, &second) &&
           platform::SameFile(first, second);
}

BSTR CopyName(BSTR name) {
    return name == nullptr ? nullptr : SysAllocStringLen(name, SysStringLen(name));
}

bool StoreName(BSTR* target, BSTR name) {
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
        platform::SetLastError(EILSEQ);
        return false;
    }
    return file.Open(narrow, access, share, disposition);
}

}  // namespace clipwerk::component
