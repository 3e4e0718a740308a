// UTF-8 as the command reads and writes it: the tree's one UTF-8 module, by the command's names.
#pragma once

#include "text/utf8.h"

namespace clipwerk::cli {

using text::AppendUtf8;
using text::DecodeUtf8;
using text::IsValidUtf8;
using text::Utf8CharLength;

}  // namespace clipwerk::cli
