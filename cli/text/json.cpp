/*
 * Builds a tree of JSON values and writes it as indented text. Each value carries a kind, and
 * Write() prints only the field that belongs to it, calling itself for items and members one level
 * deeper. All output is appended to one string, which Dump() starts empty and closes with a
 * newline. Texts and keys alike pass through JsonString(), which does the escaping.
 */
#include "cli/text/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "cli/text/utf8.h"

namespace clipwerk::cli {

namespace {

void Indent(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// The shortest text that reads back as `value`, always with a fraction or an exponent, so that a
// real is never mistaken for an integer (10 s is 10.0). JSON has no infinity and no NaN.
void WriteReal(std::string& out, double value) {
    char number[40];
    // An infinity or a NaN is written as 0.0. The value 10 comes out of to_chars as "10" and gets
    // its ".0" below, while "1e+30" already has an exponent.
    const auto written =
        std::to_chars(number, number + sizeof number, std::isfinite(value) ? value : 0.0);
    const std::string_view text(number, static_cast<size_t>(written.ptr - number));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) {
        out += ".0";
    }
}

}  // namespace

JsonValue::JsonValue(bool value) : kind_(Kind::kBool), bool_(value) {}
JsonValue::JsonValue(int value) : kind_(Kind::kInteger), integer_(value) {}
JsonValue::JsonValue(int64_t value) : kind_(Kind::kInteger), integer_(value) {}
JsonValue::JsonValue(uint64_t value) : kind_(Kind::kUnsigned), unsigned_(value) {}
JsonValue::JsonValue(uint32_t value) : kind_(Kind::kUnsigned), unsigned_(value) {}
JsonValue::JsonValue(double value) : kind_(Kind::kReal), real_(value) {}
// Without this overload a string literal would become a bool, since a pointer converts to bool in
// preference to std::string.
JsonValue::JsonValue(const char* text) : kind_(Kind::kText), text_(text) {}
JsonValue::JsonValue(const std::string& text) : kind_(Kind::kText), text_(text) {}

JsonValue JsonValue::Object() {
    JsonValue value;
    // The kind alone decides what Write() prints, so an object without members gives {} and not
    // null.
    value.kind_ = Kind::kObject;
    return value;
}

JsonValue JsonValue::Array() {
    JsonValue value;
    value.kind_ = Kind::kArray;
    return value;
}

// A replaced member keeps its place in the order; a new one goes last. The kind is not changed
// here, so only a value made by Object() shows its members.
JsonValue& JsonValue::Set(const std::string& key, JsonValue value) {
    if (JsonValue* existing = Find(key)) {
        *existing = std::move(value);
    } else {
        members_.emplace_back(key, std::move(value));
    }
    return *this;
}

JsonValue& JsonValue::Push(JsonValue value) {
    items_.push_back(std::move(value));
    return *this;
}

// The pointer leads into members_, so a later Set() that adds a key can leave it dangling.
JsonValue* JsonValue::Find(const std::string& key) {
    for (auto& member : members_) {
        if (member.first == key) {
            return &member.second;
        }
    }
    return nullptr;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8CharLength(text, i);
        // A length of 0 marks a byte that begins no valid character. It is replaced alone and
        // reading goes on at the very next byte, so one bad byte does not swallow the text behind
        // it.
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

void JsonValue::Write(std::string& out, int depth) const {
    switch (kind_) {
        case Kind::kNull:
            out += "null";
            return;
        case Kind::kBool:
            out += bool_ ? "true" : "false";
            return;
        case Kind::kInteger:
            out += std::to_string(integer_);
            return;
        case Kind::kUnsigned:
            out += std::to_string(unsigned_);
            return;
        case Kind::kReal:
            WriteReal(out, real_);
            return;
        case Kind::kText:
            out += JsonString(text_);
            return;
        case Kind::kArray:
            out += '[';
            for (size_t i = 0; i < items_.size(); ++i) {
                out += i == 0 ? "" : ",";
                Indent(out, depth + 1);
                items_[i].Write(out, depth + 1);
            }
            // Each item begins its own line, so the bracket moves to a new line only behind items;
            // an empty array stays [].
            if (!items_.empty()) {
                Indent(out, depth);
            }
            out += ']';
            return;
        case Kind::kObject:
            out += '{';
            for (size_t i = 0; i < members_.size(); ++i) {
                out += i == 0 ? "" : ",";
                Indent(out, depth + 1);
                out += JsonString(members_[i].first) + ": ";
                members_[i].second.Write(out, depth + 1);
            }
            if (!members_.empty()) {
                Indent(out, depth);
            }
            out += '}';
            return;
    }
}

JsonValue JsonDocument(const std::string& command) {
    // Set() returns a reference to the temporary object, and the return copies the value before
    // that temporary is gone.
    return JsonValue::Object()
        .Set("schema", kJsonSchema)
        .Set("command", command.empty() ? JsonValue() : JsonValue(command));
}

std::string JsonValue::Dump() const {
    std::string out;
    Write(out, 0);
    return out + "\n";
}

}  // namespace clipwerk::cli
