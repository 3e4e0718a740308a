// The help strings keep the half-width katakana of the original type library.
#include "server/type_table.h"

namespace clipwerk::server {

namespace {

using P = ParamType;

// Typed as VARTYPE and constexpr: the "|" below yields a wider type, which a braced initializer
// takes for a VARTYPE only when the value is a constant that fits.
constexpr VARTYPE kByref = VT_BYREF;

// Each method has two parallel arrays: the descriptions that clients see, and the ParamType list
// that selects the Argument member. Entry i of both must speak of the same parameter, so a change
// to one needs the same change in the other.
const ClipwerkParamDesc kDivideParams[] = {
    {OLESTR("bstrInFileName"), OLESTR("BSTR"), VT_BSTR},
    {OLESTR("lSize"), OLESTR("long"), VT_I4},
    {OLESTR("pbstrFileNames"), OLESTR("BSTR*"), kByref | VT_BSTR},
    {OLESTR("pDivideInfo"), OLESTR("unsigned long*"), kByref | VT_UI4},
};
const P kDivideTypes[] = {P::kBstr, P::kLong, P::kBstrPtr, P::kULongPtr};

// A window handle travels as an integer of the width of a pointer.
constexpr VARTYPE kHandleType = sizeof(HWND) == 8 ? VT_I8 : VT_I4;
const ClipwerkParamDesc kHwndParams[] = {{OLESTR("ClientHwnd"), OLESTR("wireHWND"), kHandleType}};
const P kHwndTypes[] = {P::kHwnd};

const ClipwerkParamDesc kSizeParams[] = {{OLESTR("NumOfWndMsg"), OLESTR("unsigned short"), VT_UI2}};
const P kSizeTypes[] = {P::kUShort};

const ClipwerkParamDesc kIdParams[] = {{OLESTR("ArrayId"), OLESTR("int"), VT_INT},
                                       {OLESTR("MessageId"), OLESTR("unsigned int"), VT_UINT}};
const P kIdTypes[] = {P::kInt, P::kUInt};

const ClipwerkParamDesc kProgressParams[] = {
    {OLESTR("CurrentProgress"), OLESTR("unsigned short*"), kByref | VT_UI2}};
const P kProgressTypes[] = {P::kUShortPtr};

const ClipwerkParamDesc kCombineParams[] = {
    {OLESTR("pbstrInFileNames"), OLESTR("BSTR*"), kByref | VT_BSTR},
    {OLESTR("lSize"), OLESTR("long"), VT_I4},
    {OLESTR("bstrOutFileName"), OLESTR("BSTR"), VT_BSTR},
};
// The reverse of the divide call: here the BSTR* comes first and the single name last, so the two
// lists cannot be shared.
const P kCombineTypes[] = {P::kBstrPtr, P::kLong, P::kBstr};

const ClipwerkParamDesc kSetRemainParams[] = {
    {OLESTR("dwStopRemainSize"), OLESTR("unsigned long"), VT_UI4}};
const P kSetRemainTypes[] = {P::kULong};

// GetNames hands this name out as it stands, the same as for the setter, though here the type is a
// pointer.
const ClipwerkParamDesc kGetRemainParams[] = {
    {OLESTR("dwStopRemainSize"), OLESTR("unsigned long*"), kByref | VT_UI4}};
const P kGetRemainTypes[] = {P::kULongPtr};

// These adapters give all methods one signature, so that the table can hold a plain function
// pointer. The array is not looked at when a method has no parameters.
HRESULT CallStop(IClipwerk* o, const Argument*) { return o->StopProcess(); }
HRESULT CallDivide(IClipwerk* o, const Argument* a) {
    // Each member read must be the one that kDivideTypes names at that index: kBstr is bstr, kLong
    // is l, kBstrPtr is pbstr and kULongPtr is pul. Another member of the union would misread the
    // stored bits.
    return o->InitMultiDivideWave(a[0].bstr, a[1].l, a[2].pbstr, a[3].pul);
}
HRESULT CallHwnd(IClipwerk* o, const Argument* a) { return o->SetClientHwnd(a[0].hwnd); }
HRESULT CallSize(IClipwerk* o, const Argument* a) { return o->SetMessageSize(a[0].us); }
HRESULT CallId(IClipwerk* o, const Argument* a) { return o->SetMessageId(a[0].i, a[1].ui); }
HRESULT CallProgress(IClipwerk* o, const Argument* a) { return o->GetCurrentProgress(a[0].pus); }
HRESULT CallDoDivide(IClipwerk* o, const Argument*) { return o->DoMultiDivide(); }
HRESULT CallCombine(IClipwerk* o, const Argument* a) {
    return o->InitMultiCombineWave(a[0].pbstr, a[1].l, a[2].bstr);
}
HRESULT CallDoCombine(IClipwerk* o, const Argument*) { return o->DoMultiCombine(); }
HRESULT CallSetRemain(IClipwerk* o, const Argument* a) {
    return o->SetAutoStopDiskRemainSize(a[0].ul);
}
HRESULT CallGetRemain(IClipwerk* o, const Argument* a) {
    // The getter reads pul, the caller's pointer, where the setter above reads the value ul.
    return o->GetAutoStopRemainSize(a[0].pul);
}

template <size_t N>
constexpr UINT Count(const ClipwerkParamDesc (&)[N]) {
    // Takes the length from the array's type, so kDivideParams gives 4 and cParams follows when a
    // parameter is added. A null pointer does not compile here, which is why rows without
    // parameters write 0 themselves.
    return N;
}

// The position of a row is the index that GetFuncDesc takes, so moving rows changes what clients
// enumerate. The last two members of a row are its ParamType list, null without parameters, and
// its adapter.
const MethodEntry kMethods[] = {
    {{3, 7, OLESTR("StopProcess"), OLESTR("ﾒｿｯﾄﾞ StopProcess"), 0, nullptr}, nullptr, CallStop},
    {{4, 8, OLESTR("InitMultiDivideWave"), OLESTR("ﾒｿｯﾄﾞ InitMultiDivideWave"),
      Count(kDivideParams), kDivideParams},
     kDivideTypes,
     CallDivide},
    {{5, 9, OLESTR("SetClientHwnd"), OLESTR("ﾒｿｯﾄﾞ SetClientHwnd"), Count(kHwndParams),
      kHwndParams},
     kHwndTypes,
     CallHwnd},
    {{6, 10, OLESTR("SetMessageSize"), OLESTR("ﾒｿｯﾄﾞ SetMessageSize"), Count(kSizeParams),
      kSizeParams},
     kSizeTypes,
     CallSize},
    {{7, 11, OLESTR("SetMessageId"), OLESTR("ﾒｿｯﾄﾞ SetMessageId"), Count(kIdParams), kIdParams},
     kIdTypes,
     CallId},
    {{8, 12, OLESTR("GetCurrentProgress"), OLESTR("ﾒｿｯﾄﾞ GetCurrentProgress"),
      Count(kProgressParams), kProgressParams},
     kProgressTypes,
     CallProgress},
    {{9, 13, OLESTR("DoMultiDivide"), OLESTR("ﾒｿｯﾄﾞ DoMultiDivide"), 0, nullptr},
     nullptr,
     CallDoDivide},
    {{10, 14, OLESTR("InitMultiCombineWave"), OLESTR("ﾒｿｯﾄﾞ InitMultiCombineWave"),
      Count(kCombineParams), kCombineParams},
     kCombineTypes,
     CallCombine},
    {{11, 15, OLESTR("DoMultiCombine"), OLESTR("ﾒｿｯﾄﾞ DoMultiCombine"), 0, nullptr},
     nullptr,
     CallDoCombine},
    {{12, 16, OLESTR("SetAutoStopDiskRemainSize"), OLESTR("ﾒｿｯﾄﾞ SetAutoStopDiskRemainSize"),
      Count(kSetRemainParams), kSetRemainParams},
     kSetRemainTypes,
     CallSetRemain},
    {{13, 17, OLESTR("GetAutoStopRemainSize"), OLESTR("ﾒｿｯﾄﾞ GetAutoStopRemainSize"),
      Count(kGetRemainParams), kGetRemainParams},
     kGetRemainTypes,
     CallGetRemain},
};

// The first two strings are narrow because the help string goes to the registry as UTF-8; the
// others are OLECHAR strings. The numbers 1 and 0 are the version, from which the registration
// builds the key "1.0".
const LibraryInfo kLibrary = {
    "CLIPWERKLIBLib",
    "ClipwerkLib 1.0 ﾀｲﾌﾟ ﾗｲﾌﾞﾗﾘ",
    1,
    0,
    OLESTR("Clipwerk"),
    OLESTR("Clipwerk Class"),
    OLESTR("IClipwerk"),
    OLESTR("IClipwerk Interface"),
};

}  // namespace

const LibraryInfo& Library() { return kLibrary; }

// The span and the pointers from FindMethod refer to a static array, so they stay valid and need
// no release.
std::span<const MethodEntry> Methods() { return kMethods; }

const MethodEntry* FindMethod(MEMBERID memid) {
    for (const MethodEntry& method : kMethods) {
        // Compares the stored DISPID and not the position, so the numbers need neither start at 0
        // nor be without gaps. MEMBERID_NIL matches no row.
        if (method.desc.memid == memid) {
            return &method;
        }
    }
    return nullptr;
}

}  // namespace clipwerk::server
