// Identifiers in their registry form, "{6B1E2F3B-8C4D-4E5F-9A7B-1C2D3E4F5A61}".
#pragma once

#include <optional>
#include <string>

#include "clipwerk/types.h"

namespace clipwerk::server {

std::string GuidToString(const GUID& guid);
// Upper or lower case hex digits, braces required; empty for anything else.
std::optional<GUID> GuidFromString(const std::string& text);

}  // namespace clipwerk::server
