// IClipwerkFrames: the lists read from the caller's arrays, then the component's own job, the
// same worker, progress, stop and floor as IClipwerk's.
#include <new>
#include <vector>

#include "server/clipwerk_object.h"
#include "server/error_info.h"
#include "server/frame_lists.h"

namespace clipwerk::server {

namespace {

HRESULT ReadLists(const VARIANT& names, const VARIANT& frames, std::vector<BSTR>* nameList,
                  std::vector<uint64_t>* frameList) {
    try {
        HRESULT hr = ReadNameList(names, nameList);
        if (SUCCEEDED(hr)) {
            hr = ReadFrameList(frames, frameList);
        }
        // Each output has its own length: a list shorter or longer than the other is refused.
        if (SUCCEEDED(hr) && nameList->size() != frameList->size()) {
            hr = E_INVALIDARG;
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

HRESULT ClipwerkObject::InitDivideFrames(BSTR bstrInFileName, VARIANT varFileNames,
                                         VARIANT varFrames) {
    BeginCall();
    std::vector<BSTR> names;
    std::vector<uint64_t> frames;
    HRESULT hr = ReadLists(varFileNames, varFrames, &names, &frames);
    if (SUCCEEDED(hr) && names.size() > static_cast<size_t>(INT32_MAX)) {
        hr = E_INVALIDARG;
    }
    if (FAILED(hr)) {
        return EndCall(hr);
    }
    return EndCall(InitDivideInFrames(bstrInFileName, static_cast<LONG>(names.size()), names.data(),
                                      frames.data()));
}

HRESULT ClipwerkObject::DoDivide() { return DoMultiDivide(); }

HRESULT ClipwerkObject::Stop() { return StopProcess(); }

HRESULT ClipwerkObject::get_Progress(USHORT* pwProgress) { return GetCurrentProgress(pwProgress); }

HRESULT ClipwerkObject::get_AutoStopRemainSize(ULONG* pdwStopRemainSize) {
    return GetAutoStopRemainSize(pdwStopRemainSize);
}

}  // namespace clipwerk::server
