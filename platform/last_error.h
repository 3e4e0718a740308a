// The calling thread's last system error code (errno values), kept apart from errno so that
// logging or other calls between a failure and its report cannot change it.
#pragma once

namespace clipwerk::platform {

int GetLastError();
void SetLastError(int code);

}  // namespace clipwerk::platform
