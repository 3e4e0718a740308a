/*
 * Drives one divide and one combine on the server's object, once through its virtual table and
 * once by name through IDispatch, and notes the window messages that arrive. Both entry functions
 * keep the same order: window, message table and disk setting first, then init, start, poll until
 * the progress query stops answering S_OK, and drain the queue. Each checked step adds nothing on
 * success and a short text on failure, so the guarded steps run only while the collected text is
 * empty. The strings and arrays handed to the server belong to Names and ScriptArray locals that
 * live until the function returns.
 */
#include "tests/server/server_client/client_steps.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/narrow.h"

namespace clipwerk::client {

namespace {

constexpr UINT kFileDone = 0x8001;
constexpr UINT kEvent = 0x8002;

std::u16string Wide(const std::string& text) { return platform::ToWide(text); }

// Owns its strings for its whole lifetime: data() and operator[] only lend them, so the object
// must outlive every call that is given one.
class Names {
public:
    explicit Names(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const std::u16string wide = Wide(name);
            bstrs_.push_back(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
        }
    }
    ~Names() {
        for (BSTR bstr : bstrs_) {
            SysFreeString(bstr);
        }
    }
    BSTR* data() { return bstrs_.data(); }
    BSTR operator[](size_t i) const { return bstrs_[i]; }

private:
    std::vector<BSTR> bstrs_;
};

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Success gives an empty string, so results can be joined with += and an empty total means that
// every step so far passed. An E_FAIL reads as, for example, "DoMultiCombine gave 0x80004005".
std::string Check(const char* step, HRESULT got, HRESULT expected) {
    return got == expected ? "" : std::string(step) + " gave " + Hex(got);
}

// Waits until the progress query reports no job; `progress` asks it once.
template <typename Query>
HRESULT WaitForEnd(Query progress) {
    // The limit keeps a stuck job from hanging the client. On timeout the last S_OK is returned,
    // and since the callers expect S_FALSE they report it as "divide gave 0x00000000".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    HRESULT hr = progress();
    while (hr == S_OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hr = progress();
    }
    return hr;
}

// Drains the queue until get answers anything but 1, writing each message as label, message
// number, wParam and lParam, all in decimal: kFileDone (0x8001) appears as 32769.
void Collect(const Run& run, const char* label, std::vector<std::string>* log) {
    MSG msg{};
    while (run.windows->get(run.window, &msg, 200) == 1) {
        log->push_back(std::string(label) + " " + std::to_string(msg.message) + " " +
                       std::to_string(msg.wParam) + " " + std::to_string(msg.lParam));
    }
}

VARIANT Make(VARTYPE vt) {
    VARIANT v{};
    v.vt = vt;
    return v;
}

// Calls `name` with `args` in declaration order; the arguments go last first.
HRESULT CallByName(IDispatch* object, const char* name, std::vector<VARIANT> args) {
    // GetIDsOfNames takes pointers to writable characters, so the name needs a local buffer of its
    // own.
    std::u16string wide = Wide(name);
    OLECHAR* names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) {
        return hr;
    }
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO excep{};
    UINT argErr = 0;
    hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &excep, &argErr);
    // The caller owns these strings. The zeroed EXCEPINFO leaves them null when Invoke fills
    // nothing in, and SysFreeString ignores null.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // Unwraps the method's own code, so that a failure by name compares and prints like the same
    // failure through the table.
    return hr == DISP_E_EXCEPTION ? excep.scode : hr;
}

VARIANT Int(VARTYPE vt, int64_t value) {
    VARIANT v = Make(vt);
    v.llVal = 0;
    if (vt == VT_I8) {
        v.llVal = value;
    } else {
        v.lVal = static_cast<LONG>(value);
    }
    return v;
}

// Borrows the string without copying it; whoever stores the VARIANT decides who frees it.
VARIANT Text(BSTR text) {
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = text;
    return v;
}

VARIANT Ref(VARTYPE vt, void* pointer) {
    VARIANT v = Make(static_cast<VARTYPE>(VT_BYREF | vt));
    v.byref = pointer;
    return v;
}

// A script's list: an array of VARIANTs, each holding a copy of a name or a length.
class ScriptArray {
public:
    ScriptArray(const Names& names, size_t count)
        : array_(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count))) {
        for (size_t i = 0; array_ != nullptr && i < count; ++i) {
            // Each slot gets its own copy because SafeArrayDestroy clears the VARIANTs and frees
            // their strings, while Names still frees the originals.
            Slot(i) = Text(SysAllocStringLen(names[i], SysStringLen(names[i])));
        }
    }
    explicit ScriptArray(const std::vector<ULONG>& lengths)
        : array_(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(lengths.size()))) {
        for (size_t i = 0; array_ != nullptr && i < lengths.size(); ++i) {
            Slot(i) = Int(VT_I4, static_cast<LONG>(lengths[i]));
        }
    }
    ~ScriptArray() { SafeArrayDestroy(array_); }
    ScriptArray(const ScriptArray&) = delete;
    ScriptArray& operator=(const ScriptArray&) = delete;
    // VT_BYREF|VT_VARIANT pointing at a variable that holds the array, as a script passes it.
    VARIANT Variable() {
        // The returned VARIANT points at holder_, which is why it is a member and not a local: the
        // pointer stays good as long as this object does. holder_ only borrows the array, so it is
        // not cleared.
        holder_ = Make(static_cast<VARTYPE>(VT_ARRAY | VT_VARIANT));
        holder_.parray = array_;
        return Ref(VT_VARIANT, &holder_);
    }

private:
    VARIANT& Slot(size_t i) { return static_cast<VARIANT*>(array_->pvData)[i]; }
    SAFEARRAY* array_;
    VARIANT holder_{};
};

// Only the HRESULT matters to WaitForEnd; the percentage is dropped. The lower-case name also
// relies on lookup that ignores case.
HRESULT ProgressByName(IDispatch* object) {
    USHORT percent = 0;
    return CallByName(object, "getcurrentprogress", {Ref(VT_UI2, &percent)});
}

}  // namespace

std::string DivideAndCombineByTable(const Run& run, std::vector<std::string>* log) {
    IClipwerk* o = run.object;
    o->SetClientHwnd(run.window);
    // The table size has to come before SetMessageId, which fails while there is no table. Two
    // entries cover the two identifiers set below.
    o->SetMessageSize(2);
    o->SetMessageId(MSGIDX_FILE_DONE, kFileDone);
    o->SetMessageId(MSGIDX_EVENT, kEvent);
    o->SetAutoStopDiskRemainSize(0);
    Names source({run.source});
    Names pieces(run.pieces);
    Names combined({run.combined});
    // The first piece gets 500 ms and the 0 lets the second run to the end of the source.
    ULONG lengths[] = {500, 0};
    std::string failed = Check("InitMultiDivideWave",
                               o->InitMultiDivideWave(source[0], 2, pieces.data(), lengths), S_OK);
    failed += failed.empty() ? Check("DoMultiDivide", o->DoMultiDivide(), S_OK) : "";
    USHORT percent = 0;
    const auto progress = [&] { return o->GetCurrentProgress(&percent); };
    failed += failed.empty() ? Check("divide", WaitForEnd(progress), S_FALSE) : "";
    // Runs even after a failed step, so the messages that did arrive still reach the log.
    Collect(run, "table", log);
    failed += failed.empty() ? Check("InitMultiCombineWave",
                                     o->InitMultiCombineWave(pieces.data(), 2, combined[0]), S_OK)
                             : "";
    failed += failed.empty() ? Check("DoMultiCombine", o->DoMultiCombine(), S_OK) : "";
    failed += failed.empty() ? Check("combine", WaitForEnd(progress), S_FALSE) : "";
    Collect(run, "table", log);
    return failed;
}

std::string DivideAndCombineByName(const Run& run, std::vector<std::string>* log) {
    IDispatch* o = run.object;
    Names source({run.source});
    Names pieces(run.pieces);
    Names combined({run.combined});
    ScriptArray pieceList(pieces, run.pieces.size());
    ScriptArray lengthList(std::vector<ULONG>{500, 0});
    // The handle travels as a VT_I8 so that a 64-bit pointer is not cut short.
    const intptr_t window = reinterpret_cast<intptr_t>(run.window);
    // Unlike the later steps, these settings all run and their failures add up; the guards start
    // at InitMultiDivideWave.
    std::string failed =
        Check("SetClientHwnd", CallByName(o, "SetClientHwnd", {Int(VT_I8, window)}), S_OK);
    failed += Check("SetMessageSize", CallByName(o, "SETMESSAGESIZE", {Int(VT_I4, 2)}), S_OK);
    failed += Check("SetMessageId",
                    CallByName(o, "SetMessageId", {Int(VT_I4, 0), Int(VT_I4, kFileDone)}), S_OK);
    failed += Check("SetMessageId",
                    CallByName(o, "SetMessageId", {Int(VT_I4, 1), Int(VT_I4, kEvent)}), S_OK);
    failed += Check("SetAutoStopDiskRemainSize",
                    CallByName(o, "SetAutoStopDiskRemainSize", {Int(VT_I4, 0)}), S_OK);
    failed += failed.empty() ? Check("InitMultiDivideWave",
                                     CallByName(o, "InitMultiDivideWave",
                                                {Text(source[0]), Int(VT_I4, 2),
                                                 pieceList.Variable(), lengthList.Variable()}),
                                     S_OK)
                             : "";
    failed +=
        failed.empty() ? Check("DoMultiDivide", CallByName(o, "DoMultiDivide", {}), S_OK) : "";
    const auto progress = [&] { return ProgressByName(o); };
    failed += failed.empty() ? Check("divide", WaitForEnd(progress), S_FALSE) : "";
    Collect(run, "name", log);
    failed += failed.empty()
                  ? Check("InitMultiCombineWave",
                          CallByName(o, "initmulticombinewave",
                                     {pieceList.Variable(), Int(VT_I4, 2), Text(combined[0])}),
                          S_OK)
                  : "";
    failed +=
        failed.empty() ? Check("DoMultiCombine", CallByName(o, "DoMultiCombine", {}), S_OK) : "";
    failed += failed.empty() ? Check("combine", WaitForEnd(progress), S_FALSE) : "";
    Collect(run, "name", log);
    return failed;
}

}  // namespace clipwerk::client
