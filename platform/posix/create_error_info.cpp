// A new error object, filled in through ICreateErrorInfo and read through IErrorInfo, as the
// system's is. The library is never unmapped (see its link options), so an error object that
// outlives every other object of the library is harmless.
#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "clipwerk/bstr.h"
#include "clipwerk/error_info.h"

extern "C" {
const IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
}

namespace {

// A string never set is handed out as a null BSTR, as the system's object does.
using Text = std::optional<std::u16string>;

// Hands the caller its own copy to free. *out is nulled before anything can fail, so it never
// keeps a stale pointer.
HRESULT Give(const Text& text, BSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // An empty but set string passes this test and comes back as an allocated BSTR of length zero.
    if (!text) {
        return S_OK;
    }
    *out = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr) {
            return E_POINTER;
        }
        // Both bases derive from IUnknown, so a plain cast to it would be ambiguous. IUnknown is
        // answered through IErrorInfo whichever interface is asked, because COM compares object
        // identity by that pointer.
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IErrorInfo)) {
            *ppvObject = static_cast<IErrorInfo*>(this);
        } else if (IsEqualGUID(riid, IID_ICreateErrorInfo)) {
            *ppvObject = static_cast<ICreateErrorInfo*>(this);
        } else {
            *ppvObject = nullptr;
            return E_NOINTERFACE;
        }
        // The reference belongs to the caller; the failing paths above return without taking one.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied out because the object may be gone by the return. Reading
        // references_ again there would touch freed memory, and only the thread that brings the
        // count to zero deletes.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(OLECHAR* szSource) override {
        return Keep(szSource, &source_);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(OLECHAR* szDescription) override {
        return Keep(szDescription, &description_);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(OLECHAR* szHelpFile) override {
        return Keep(szHelpFile, &helpFile_);
    }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) override {
        helpContext_ = dwHelpContext;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
        if (pGUID == nullptr) {
            return E_POINTER;
        }
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) override {
        return Give(source_, pBstrSource);
    }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) override {
        return Give(description_, pBstrDescription);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) override {
        return Give(helpFile_, pBstrHelpFile);
    }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) override {
        if (pdwHelpContext == nullptr) {
            return E_POINTER;
        }
        *pdwHelpContext = helpContext_;
        return S_OK;
    }

private:
    // Private, so that outside code cannot delete the object or place it on the stack; it ends
    // through Release().
    ~ErrorObject() = default;
    // A null text is stored as an empty string, so the field counts as set and its getter no
    // longer gives a null BSTR. The new string is built before it is assigned, so running out of
    // memory leaves the earlier value, and the exception stops here instead of crossing the COM
    // boundary.
    static HRESULT Keep(const OLECHAR* text, Text* field) {
        try {
            *field = std::u16string(text != nullptr ? text : u"");
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    GUID guid_ = IID_NULL;
    Text source_;
    Text description_;
    Text helpFile_;
    DWORD helpContext_ = 0;
    // Starts at one, the reference that CreateErrorInfo() passes to its caller without a call to
    // AddRef().
    std::atomic<ULONG> references_{1};
};

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr) {
        return E_POINTER;
    }
    *pperrinfo = new (std::nothrow) ErrorObject();
    // The nothrow new gives null when memory runs out, so *pperrinfo is then null as well.
    return *pperrinfo == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // extern "C"
