// The lines of a registry file, one at a time: what a line is (a key, a value, or a line that
// registration keeps as it stands), the names and string data it holds, and the text of the
// lines that registration writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clipwerk::platform::registry_text {

enum class LineKind {
    kKept,       // blank, comment, or the editor's header line
    kKey,        // [name]
    kValue,      // "name"=... or @=...
    kContinued,  // more data of the value above, whose line ended with a backslash
};

struct ParsedLine {
    LineKind kind = LineKind::kKept;
    std::string name;                 // the key's or the value's name ("" for the default value)
    std::optional<std::string> data;  // a string value's text; none for the other value types
    bool continues = false;           // the data goes on in the next line
};

// Parses one line, given without its line break. `inKey` tells whether a key line came before;
// `continued` whether the line above asked for more data. False, with *reason in words, for a
// line that is none of the above.
bool ParseLine(std::string_view line, bool inKey, bool continued, ParsedLine* out,
               std::string* reason);

// The text of a key line and of a string value's line, without a line break.
std::string KeyLine(const std::string& name);
std::string ValueLine(const std::string& name, const std::string& data);

// The header that the registry editor writes as a file's first line.
inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// The name as it is compared: ASCII letters in lower case, as the registry compares them.
std::string Folded(std::string_view name);

}  // namespace clipwerk::platform::registry_text
