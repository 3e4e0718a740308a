// JSON documents for scripts (--json): a value tree that keeps its keys in the order they were
// set, written as one document. Text is UTF-8; bytes that are not are written as U+FFFD, so the
// document is always valid JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace clipwerk::cli {

class JsonValue {
public:
    JsonValue() = default;  // null
    JsonValue(bool value);  // NOLINT: a value converts as it would in JSON
    JsonValue(int value);   // NOLINT
    JsonValue(int64_t value);
    JsonValue(uint64_t value);
    JsonValue(uint32_t value);
    JsonValue(double value);
    JsonValue(const char* text);         // NOLINT
    JsonValue(const std::string& text);  // NOLINT

    static JsonValue Object();
    static JsonValue Array();

    // Adds or replaces a member of an object; returns the object.
    JsonValue& Set(const std::string& key, JsonValue value);
    // Appends to an array; returns the array.
    JsonValue& Push(JsonValue value);
    // The member last set under `key`, for building nested values in steps; null if absent.
    JsonValue* Find(const std::string& key);

    // The document, indented by two spaces, ending in a newline.
    std::string Dump() const;
    // The value as Dump() writes it where it stands `depth` levels deep, without the newline.
    void Write(std::string& out, int depth) const;

private:
    friend class JsonStream;
    enum class Kind { kNull, kBool, kInteger, kUnsigned, kReal, kText, kArray, kObject };

    Kind kind_ = Kind::kNull;
    bool bool_ = false;
    int64_t integer_ = 0;
    uint64_t unsigned_ = 0;
    double real_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

// `text` as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

// The version of the documents' layout, which clipwerk-json.schema.json describes: raised when a
// member is renamed, removed or retyped.
constexpr int kJsonSchema = 1;

// A document's start: its "schema" and "command" members, in that order; `command` empty
// (a usage error before any command was named) is written as null.
JsonValue JsonDocument(const std::string& command);

}  // namespace clipwerk::cli
