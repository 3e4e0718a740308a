// IClipwerkFrames: the lists read from the caller's arrays, then the component's own job, the
// same worker, progress, stop and floor as IClipwerk's.
#include <new>
#include <string>
#include <vector>

#include "component/failure_record.h"
#include "server/clipwerk_object.h"
#include "server/error_info.h"
#include "server/frame_lists.h"

namespace clipwerk::server {

namespace {

// Reads the names first and the frames only if that succeeded, so when both lists are bad the code
// is the one for the names. Running out of memory while the vectors grow becomes E_OUTOFMEMORY
// here, since a C++ exception must not leave a COM method.
HRESULT ReadLists(const VARIANT& names, const VARIANT& frames, std::vector<BSTR>* nameList,
                  std::vector<uint64_t>* frameList) {
    try {
        HRESULT hr = ReadNameList(names, nameList);
        if (SUCCEEDED(hr)) {
            hr = ReadFrameList(frames, frameList);
        }
        // Each output has its own length: a list shorter or longer than the other is refused.
        if (SUCCEEDED(hr) && nameList->size() != frameList->size()) {
            // Three names with two frame counts end here; the job's setup takes one count for both
            // arrays and relies on this.
            hr = E_INVALIDARG;
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Chooses the sentence by the code alone. E_INVALIDARG has several causes in ReadLists and the
// readers below it, so the default sentence names them together; a code without a case of its own
// lands there too.
std::string ListRefusal(HRESULT hr) {
    switch (hr) {
        case DISP_E_TYPEMISMATCH:
            return "InitDivideFrames: the names must be a list of strings and the frames a list "
                   "of whole numbers.";
        case DISP_E_OVERFLOW:
            return "InitDivideFrames: a frame count is too large.";
        case E_OUTOFMEMORY:
            return "InitDivideFrames: out of memory for the lists.";
        default:
            return "InitDivideFrames: the lists must be as long as each other, not empty, and "
                   "hold no negative or fractional frame count.";
    }
}

// Without frame counts there is no overflow to tell of, so this has one case fewer than
// ListRefusal.
std::string CombineListRefusal(HRESULT hr) {
    switch (hr) {
        case DISP_E_TYPEMISMATCH:
            return "InitCombine: the input names must be a list of strings.";
        case E_OUTOFMEMORY:
            return "InitCombine: out of memory for the list.";
        default:
            return "InitCombine: the list of input names is empty.";
    }
}

}  // namespace

// Both vectors are local and the names still belong to the caller's array, so the pointers handed
// to InitDivideInFrames are good only until this method returns. A refusal also leaves through
// EndCall, so that each BeginCall here has its match.
HRESULT ClipwerkObject::InitDivideFrames(BSTR bstrInFileName, VARIANT varFileNames,
                                         VARIANT varFrames) {
    BeginCall();
    std::vector<BSTR> names;
    std::vector<uint64_t> frames;
    HRESULT hr = ReadLists(varFileNames, varFrames, &names, &frames);
    // The count is passed on as a LONG, which cannot hold more than INT32_MAX; a larger size would
    // change its value in the cast.
    if (SUCCEEDED(hr) && names.size() > static_cast<size_t>(INT32_MAX)) {
        hr = E_INVALIDARG;
    }
    if (FAILED(hr)) {
        return EndCall(component::RefuseCall(hr, ListRefusal(hr)));
    }
    return EndCall(InitDivideInFrames(bstrInFileName, static_cast<LONG>(names.size()), names.data(),
                                      frames.data()));
}

// Forwards without a BeginCall or EndCall of its own, as the other one-line methods here do.
HRESULT ClipwerkObject::DoDivide() { return DoMultiDivide(); }

HRESULT ClipwerkObject::InitCombine(VARIANT varInFileNames, BSTR bstrOutFileName) {
    BeginCall();
    std::vector<BSTR> names;
    // Set before the try, because an exception skips the assignment inside it: the code then still
    // says out of memory and the refusal below picks the matching sentence.
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = ReadNameList(varInFileNames, &names);
    } catch (const std::bad_alloc&) {
        // Refused below as the list that could not be read.
    }
    if (SUCCEEDED(hr) && names.size() > static_cast<size_t>(INT32_MAX)) {
        hr = E_INVALIDARG;
    }
    if (FAILED(hr)) {
        return EndCall(component::RefuseCall(hr, CombineListRefusal(hr)));
    }
    return EndCall(
        InitCombineAnyLayout(names.data(), static_cast<LONG>(names.size()), bstrOutFileName));
}

HRESULT ClipwerkObject::DoCombine() { return DoMultiCombine(); }

HRESULT ClipwerkObject::Stop() { return StopProcess(); }

HRESULT ClipwerkObject::get_Progress(USHORT* pwProgress) { return GetCurrentProgress(pwProgress); }

HRESULT ClipwerkObject::get_AutoStopRemainSize(ULONG* pdwStopRemainSize) {
    return GetAutoStopRemainSize(pdwStopRemainSize);
}

// A null pointer is refused with a sentence of its own before anything is written through it.
HRESULT ClipwerkObject::get_State(ULONG* pulState) {
    BeginCall();
    if (pulState == nullptr) {
        return EndCall(component::RefuseCall(E_POINTER, "State: no place was given for it."));
    }
    *pulState = CurrentJobState();
    return EndCall(S_OK);
}

HRESULT ClipwerkObject::get_LastFailure(BSTR* pbstrLastFailure) {
    BeginCall();
    if (pbstrLastFailure == nullptr) {
        return EndCall(component::RefuseCall(E_POINTER, "LastFailure: no place was given for it."));
    }
    *pbstrLastFailure = nullptr;
    // The result was set to null just above, so a throw while the sentence is built or allocated
    // leaves it null, and the return line tells success from failure by that alone. By COM's rules
    // the caller frees the string.
    try {
        *pbstrLastFailure = Allocate(LastFailureSentence());
    } catch (const std::bad_alloc&) {
        // Reported below as the string that could not be made.
    }
    return EndCall(*pbstrLastFailure != nullptr ? S_OK : E_OUTOFMEMORY);
}

}  // namespace clipwerk::server
