// The calling thread's last system error code (the system's own values), kept apart from the
// system's own variable so that logging or other calls between a failure and its report cannot
// change it.
#pragma once

#include "platform/error_kind.h"

namespace clipwerk::platform {

// The system's own code, as the component's log lines print it.
int GetLastError();
void SetLastError(int code);

// The kind of the last error, for the layers that decide by it.
ErrorKind LastErrorKind();
// Sets the last error to the system's own code for `kind`: a failure that a layer above finds
// itself (no memory, a file that ended too soon) then reads as the system's would.
void SetLastErrorKind(ErrorKind kind);

}  // namespace clipwerk::platform
