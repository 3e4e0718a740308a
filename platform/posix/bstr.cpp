// A BSTR points at its first code unit; the byte length is stored in the 4 bytes before it and a
// terminating NUL follows the last unit.
#include "clipwerk/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
    // Keeps the byte length below 2^31, so that it fits the 32-bit prefix and adding the prefix
    // and terminator cannot overflow.
    if (cch > (std::numeric_limits<uint32_t>::max() - 8) / sizeof(OLECHAR) / 2) {
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(cch) * sizeof(OLECHAR);
    auto* block =
        static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (block == nullptr) {
        return nullptr;
    }
    const uint32_t length = static_cast<uint32_t>(bytes);
    std::memcpy(block, &length, sizeof length);
    auto* text = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    // Without source text the string is zeroed, for the caller to fill in.
    if (pch != nullptr) {
        std::memcpy(text, pch, bytes);
    } else {
        std::memset(text, 0, bytes);
    }
    text[cch] = 0;
    return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
    if (psz == nullptr) {
        return nullptr;
    }
    UINT length = 0;
    while (psz[length] != 0) {
        ++length;
    }
    return SysAllocStringLen(psz, length);
}

void SysFreeString(BSTR bstr) {
    if (bstr != nullptr) {
        // malloc returned the address of the length prefix, so free needs that address and not the
        // text's.
        std::free(reinterpret_cast<unsigned char*>(bstr) - sizeof(uint32_t));
    }
}

UINT SysStringLen(BSTR bstr) {
    if (bstr == nullptr) {
        return 0;
    }
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<unsigned char*>(bstr) - sizeof(uint32_t), sizeof length);
    // The length comes from the prefix, so embedded NULs count, whereas SysAllocString stops at
    // the first one.
    return length / sizeof(OLECHAR);
}

}  // extern "C"
