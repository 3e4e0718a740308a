/*
 * Splits one line of registry text into its parts, and builds such lines from names and values.
 * ParseLine trims a line, judges it by its first character and hands keys to ParseKey and values
 * to ParseValue, which passes what follows the '=' to ParseData. Nothing is remembered between
 * lines: the caller says whether a key has been seen and whether the last line is to be continued.
 * A refused line gives false and a reason in words. Quoted writes the escapes that TakeQuoted
 * undoes, so a value reads back as it was set.
 */
#include "platform/posix/registry_text.h"

namespace clipwerk::platform::registry_text {

namespace {

// '\r' counts as blank, so a CR LF line parses like an LF one once its '\n' is cut off.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char Unescape(char c) { return c == 'n' ? '\n' : c == 'r' ? '\r' : c; }

// Reads the quoted text at the front of `text` and drops it from `text`; false when the text
// does not start with a quote or has no closing one.
bool TakeQuoted(std::string_view* text, std::string* out) {
    if (text->empty() || text->front() != '"') {
        return false;
    }
    out->clear();
    for (size_t i = 1; i < text->size(); ++i) {
        char c = (*text)[i];
        if (c == '"') {
            text->remove_prefix(i + 1);
            return true;
        }
        // Stepping over the escaped character keeps an escaped quote from ending the text: "a\"b"
        // gives a"b.
        if (c == '\\' && i + 1 < text->size()) {
            c = Unescape((*text)[++i]);
        }
        out->push_back(c);
    }
    return false;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // A line break in a value would end its line and cut the value short.
        if (c == '\n' || c == '\r') {
            out += c == '\n' ? "\\n" : "\\r";
            continue;
        }
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

// The type names of the editor's other value types: dword:, qword:, hex:, hex(2): and so on.
bool IsTypeName(std::string_view type) {
    if (type.empty()) {
        return false;
    }
    for (const char c : type) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '(' && c != ')') {
            return false;
        }
    }
    return true;
}

bool Fail(std::string* reason, const char* words) {
    *reason = words;
    return false;
}

bool ParseKey(std::string_view line, ParsedLine* out, std::string* reason) {
    if (line.back() != ']') {
        return Fail(reason, "the key's name has no closing bracket");
    }
    // At least two characters are left here, since a lone '[' fails the check above. Only the last
    // bracket closes the name: [a]b] names a]b.
    const std::string_view name = line.substr(1, line.size() - 2);
    if (name.empty()) {
        return Fail(reason, "the key has no name");
    }
    if (name.front() == '-') {
        return Fail(reason, "a line that removes a key belongs in an import file");
    }
    out->kind = LineKind::kKey;
    out->name = std::string(name);
    return true;
}

bool ParseData(std::string_view data, ParsedLine* out, std::string* reason) {
    if (!data.empty() && data.front() == '"') {
        std::string text;
        if (!TakeQuoted(&data, &text)) {
            return Fail(reason, "the value's text has no closing quote");
        }
        // Even a comment is refused here, as in "a"="b" ;note.
        if (!Trimmed(data).empty()) {
            return Fail(reason, "text follows the value's closing quote");
        }
        out->data = std::move(text);
        return true;
    }
    if (data == "-") {
        return true;  // the editor's mark of a removed value, kept as written
    }
    const size_t colon = data.find(':');
    if (colon == std::string_view::npos || !IsTypeName(data.substr(0, colon))) {
        return Fail(reason, "the value has neither quoted text nor a type");
    }
    out->continues = data.back() == '\\';
    return true;
}

bool ParseValue(std::string_view line, ParsedLine* out, std::string* reason) {
    // '@' leaves the name empty, the form that ValueLine turns back into '@'.
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else if (!TakeQuoted(&line, &out->name)) {
        return Fail(reason, "the value's name has no closing quote");
    }
    line = Trimmed(line);
    if (line.empty() || line.front() != '=') {
        return Fail(reason, "the value's name is not followed by '='");
    }
    out->kind = LineKind::kValue;
    return ParseData(Trimmed(line.substr(1)), out, reason);
}

}  // namespace

bool ParseLine(std::string_view line, bool inKey, bool continued, ParsedLine* out,
               std::string* reason) {
    *out = ParsedLine{};
    line = Trimmed(line);
    // This test comes first: within a continued value, a line that starts with ';' or '[' is still
    // data. A blank one ends the value.
    if (continued) {
        out->kind = LineKind::kContinued;
        out->continues = !line.empty() && line.back() == '\\';
        return true;
    }
    if (line.empty() || line.front() == ';') {
        return true;
    }
    if (line.front() == '[') {
        return ParseKey(line, out, reason);
    }
    if (line.front() == '"' || line.front() == '@') {
        return inKey ? ParseValue(line, out, reason)
                     : Fail(reason, "a value stands before the first key");
    }
    // The header is accepted only before the first key; further down it is an error.
    if (!inKey && (line == kHeader || line == "REGEDIT4")) {
        return true;
    }
    return Fail(reason, "it is neither a key, a value, a comment nor blank");
}

std::string KeyLine(const std::string& name) { return "[" + name + "]"; }

std::string ValueLine(const std::string& name, const std::string& data) {
    return (name.empty() ? std::string("@") : Quoted(name)) + "=" + Quoted(data);
}

// Folds ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 letters,
// still compare exactly.
std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace clipwerk::platform::registry_text
