// The public headers after the system's own: every COM and Win32 name must come from the SDK
// once, and the library's declarations must agree with it. Compiled only; nothing runs.
#include <oaidl.h>
#include <windows.h>

#include <type_traits>

#include "clipwerk/bstr.h"
#include "clipwerk/client.h"
#include "clipwerk/clipwerk.h"
#include "clipwerk/failure.h"
#include "clipwerk/types.h"
#include "clipwerk/unknown.h"
#include "clipwerk/wave_check.h"
#include "clipwerk/window.h"

// A client that links the DLL calls its exports with the convention the SDK declares for them;
// a mismatch on i686 unbalances the stack on the first call.
static_assert(std::is_same_v<decltype(&DllGetClassObject),
                             HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), HRESULT(STDAPICALLTYPE*)()>);
static_assert(
    std::is_same_v<decltype(&ClipwerkCreateObject), HRESULT(STDAPICALLTYPE*)(IClipwerk**)>);
static_assert(std::is_same_v<decltype(&ClipwerkGetLastFailure),
                             HRESULT(STDAPICALLTYPE*)(IClipwerk*, ClipwerkFailure*)>);
#if defined(__i386__)
static_assert(std::is_same_v<decltype(&DllRegisterServer), HRESULT(__stdcall*)()>);
static_assert(!std::is_same_v<HRESULT(__stdcall*)(), HRESULT(__cdecl*)()>,
              "the compiler must tell the conventions apart for the checks above to mean anything");
#endif

// The interface is the system's IDispatch with the methods in its own slots.
static_assert(std::is_base_of_v<IDispatch, IClipwerk>);
static_assert(
    std::is_same_v<decltype(&IClipwerk::StopProcess), HRESULT (STDMETHODCALLTYPE IClipwerk::*)()>);
static_assert(std::is_same_v<decltype(&IClipwerk::SetClientHwnd),
                             HRESULT (STDMETHODCALLTYPE IClipwerk::*)(HWND)>);

// The library's own codes are the system's for the same conditions.
static_assert(CLIPWERK_E_BUSY == HRESULT_FROM_WIN32(ERROR_BUSY));
static_assert(CLIPWERK_E_INSUFFICIENT_BUFFER == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
static_assert(CW_WIN32_ERROR(ERROR_SHARING_VIOLATION) ==
              HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));

// File names reach the Windows calls as UTF-16 without conversion.
static_assert(sizeof(OLECHAR) == 2);
static_assert(std::is_same_v<BSTR, OLECHAR*>);

// A client's calls as the headers declare them: the strings are oleaut32's, the messages user32's,
// also when the client keeps <windows.h> lean.
[[maybe_unused]] BOOL PostName(HWND hwnd, UINT message) {
    BSTR name = SysAllocString(L"clip.wav");
    const BOOL posted = PostMessageA(hwnd, message, SysStringLen(name), 0);
    SysFreeString(name);
    return posted;
}

// An implementation that overrides every method of the header's method list: a method the list
// misses, or a convention or signature that differs from the declaration, would not override
// and would leave the class abstract.
namespace {
class Every final : public IClipwerk {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
#define CLIPWERK_EVERY_METHOD(name, params, args, types) \
    HRESULT STDMETHODCALLTYPE name types override { return S_OK; }
    CLIPWERK_ICLIPWERK_METHODS(CLIPWERK_EVERY_METHOD)
#undef CLIPWERK_EVERY_METHOD
};
static_assert(!std::is_abstract_v<Every>);
}  // namespace
