/*
 * Keeps one error code per thread and converts it to and from the portable kinds on request.
 */
#include "platform/last_error.h"

namespace clipwerk::platform {

namespace {
thread_local int t_lastError = 0;
}

int GetLastError() { return t_lastError; }
void SetLastError(int code) { t_lastError = code; }

ErrorKind LastErrorKind() { return KindOfError(t_lastError); }
void SetLastErrorKind(ErrorKind kind) { t_lastError = NativeError(kind); }

}  // namespace clipwerk::platform
