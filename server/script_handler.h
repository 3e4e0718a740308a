// The object that a script hands to SetHandler, called at each event on the object's thread:
// an object with a method per event (a VBScript class instance; its names are looked up
// without regard to case through IDispatchEx, as VBScript answers GetIDsOfNames with E_NOTIMPL
// there), else a function (JScript), called at DISPID_VALUE with the event's name first.
#pragma once

#include <cstddef>

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

class ScriptHandler {
public:
    ScriptHandler() = default;
    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;
    ~ScriptHandler() { Clear(); }

    // An object (VT_DISPATCH, or VT_UNKNOWN answering IDispatch, directly or by reference)
    // replaces the handler; Empty, Null or Nothing removes it. Anything else is
    // DISP_E_TYPEMISMATCH and changes nothing.
    HRESULT Set(const VARIANT& handler);
    // The event `index` (its place in the events' list) with its arguments, the last first, as
    // DISPPARAMS holds them. A failure of the handler is the script's own.
    void Call(std::size_t index, VARIANT* args, UINT count);

private:
    void Clear();
    void LookUpMethods();

    static constexpr std::size_t kMaxEvents = 16;
    IDispatch* handler_ = nullptr;
    DISPID methods_[kMaxEvents] = {};
    bool byMethod_ = false;
};

}  // namespace clipwerk::server
