// The error object that a failed call of IClipwerk leaves on the calling thread, as COM clients
// expect: its description is the library's sentence for the failure it recorded, naming the file
// (or, where none was recorded, the failure's first diagnostic line), its source the ProgID, its
// interface IClipwerk. A script's Err.Description or a .NET COMException then names the cause.
#pragma once

#include <string>

#include "clipwerk/clipwerk.h"

namespace clipwerk::server {

// The ProgID that error objects and dispatch exceptions name as their source.
inline constexpr const char* kErrorSource = "ClipwerkLib.Clipwerk.1";

// Starts a call: its diagnostics begin empty.
void BeginCall();
// The sentence of the failure that the calling thread's latest call recorded, else its first
// diagnostic line, or "".
std::string CallDiagnostic();
// A new BSTR of UTF-8 text, or null when memory is short.
BSTR Allocate(const std::string& text);
// Returns `result` unchanged. A failure leaves an error object describing it (see
// CallDiagnostic()), or clears the thread's error object when the call logged nothing.
HRESULT EndCall(HRESULT result);

}  // namespace clipwerk::server
