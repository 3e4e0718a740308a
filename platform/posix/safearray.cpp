// A vector is one block: the element type, the descriptor and then the elements, so that the
// descriptor and its data are freed together. Only one-dimensional arrays are made here.
#include "clipwerk/safearray.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "clipwerk/bstr.h"
#include "platform/element_size.h"

namespace {

// What precedes the descriptor in its block: the element type, as the system keeps it.
struct alignas(std::max_align_t) Prefix {
    VARTYPE vt;
};

// The descriptor's size is rounded up to the strictest alignment, so the elements start aligned
// for every standard type. With an alignment of 16, a 40-byte descriptor would take 48 bytes.
constexpr size_t kHeader = sizeof(Prefix) + ((sizeof(SAFEARRAY) + alignof(std::max_align_t) - 1) /
                                             alignof(std::max_align_t) * alignof(std::max_align_t));

// Holds only for a descriptor made by SafeArrayCreateVector, which puts a Prefix directly before
// it.
Prefix* PrefixOf(SAFEARRAY* psa) {
    return reinterpret_cast<Prefix*>(reinterpret_cast<unsigned char*>(psa) - sizeof(Prefix));
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const ULONG size = clipwerk::platform::ElementSizeOf(vt);
    // The division tests the byte count without overflowing it, and the test for zero must come
    // first because size is the divisor.
    if (size == 0 || cElements > (std::numeric_limits<size_t>::max() - kHeader) / size) {
        return nullptr;
    }
    const size_t bytes = kHeader + static_cast<size_t>(cElements) * size;
    // Zeroed memory makes each VARIANT element VT_EMPTY and each BSTR null, so an array that was
    // only partly filled can still be destroyed.
    auto* block = static_cast<unsigned char*>(std::calloc(1, bytes));
    if (block == nullptr) {
        return nullptr;
    }
    new (block) Prefix{vt};
    auto* psa = new (block + sizeof(Prefix)) SAFEARRAY{};
    psa->cDims = 1;
    psa->fFeatures = FADF_HAVEVARTYPE;
    // These flags are what SafeArrayDestroy goes by to release what the elements own; without them
    // only the block itself would be freed.
    if (vt == VT_BSTR) {
        psa->fFeatures |= FADF_BSTR;
    } else if (vt == VT_VARIANT) {
        psa->fFeatures |= FADF_VARIANT;
    }
    psa->cbElements = size;
    psa->pvData = block + kHeader;
    psa->rgsabound[0].cElements = cElements;
    psa->rgsabound[0].lLbound = lLbound;
    return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr) {
        return S_OK;
    }
    // Between SafeArrayAccessData and its matching SafeArrayUnaccessData a caller holds a raw
    // pointer into the block, so nothing is freed yet.
    if (psa->cLocks > 0) {
        return DISP_E_ARRAYISLOCKED;
    }
    const ULONG count = psa->rgsabound[0].cElements;
    if ((psa->fFeatures & FADF_BSTR) != 0) {
        auto* strings = static_cast<BSTR*>(psa->pvData);
        for (ULONG i = 0; i < count; ++i) {
            SysFreeString(strings[i]);
        }
    } else if ((psa->fFeatures & FADF_VARIANT) != 0) {
        // An element may itself hold an array, in which case VariantClear calls back into
        // SafeArrayDestroy for it.
        auto* variants = static_cast<VARIANT*>(psa->pvData);
        for (ULONG i = 0; i < count; ++i) {
            VariantClear(&variants[i]);
        }
    }
    // The allocation starts at the prefix, so that address, not psa, goes to free; the elements go
    // with it.
    std::free(PrefixOf(psa));
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa != nullptr ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa != nullptr ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (psa == nullptr || pvt == nullptr) {
        return E_INVALIDARG;
    }
    if ((psa->fFeatures & FADF_HAVEVARTYPE) == 0) {
        return E_INVALIDARG;
    }
    *pvt = PrefixOf(psa)->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (psa == nullptr || plLbound == nullptr) {
        return E_INVALIDARG;
    }
    // Dimensions count from 1, so 0 is as invalid as a number above cDims.
    if (nDim == 0 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    // The bounds are stored last dimension first.
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (psa == nullptr || plUbound == nullptr) {
        return E_INVALIDARG;
    }
    if (nDim == 0 || nDim > psa->cDims) {
        return DISP_E_BADINDEX;
    }
    // The sum is taken in 64 bits because the bound is signed and the count unsigned. Lower bound
    // 0 with 3 elements gives 2; with none it gives -1, one below the lower bound.
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(static_cast<int64_t>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (psa == nullptr || ppvData == nullptr) {
        return E_INVALIDARG;
    }
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    if (psa == nullptr) {
        return E_INVALIDARG;
    }
    // An unmatched call is refused, so the count never drops below zero.
    if (psa->cLocks == 0) {
        return E_UNEXPECTED;
    }
    --psa->cLocks;
    return S_OK;
}

void VariantInit(VARIANT* pvarg) {
    if (pvarg != nullptr) {
        std::memset(pvarg, 0, sizeof *pvarg);
    }
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (pvarg == nullptr) {
        return E_INVALIDARG;
    }
    // A VT_BYREF variant only points at data owned elsewhere, so it is zeroed without releasing
    // anything.
    if ((pvarg->vt & VT_BYREF) == 0) {
        if ((pvarg->vt & VT_ARRAY) != 0) {
            // A locked array makes this fail, and the variant is left untouched, still referring
            // to its array, so the caller can clear it again after unlocking.
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr)) {
                return hr;
            }
        } else if (pvarg->vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if ((pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) &&
                   pvarg->punkVal != nullptr) {
            pvarg->punkVal->Release();
        }
    }
    // All zero means VT_EMPTY, so clearing the same variant twice releases its contents only once.
    std::memset(pvarg, 0, sizeof *pvarg);
    return S_OK;
}

}  // extern "C"
