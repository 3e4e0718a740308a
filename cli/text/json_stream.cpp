/*
 * Writes one JSON document step by step, in the layout of JsonValue::Write(). Calls must come in
 * document order: Begin, the members, an array's items between BeginArray and EndArray, and End
 * last; nothing here checks this. Text gathers in one buffer until Take, while two counters decide
 * on commas and line breaks.
 */
#include "cli/text/json_stream.h"

#include <utility>

namespace clipwerk::cli {

namespace {

// The document's members stand one level deep, the items of its array two.
constexpr int kMemberDepth = 1;
constexpr int kItemDepth = 2;

void Indent(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

}  // namespace

void JsonStream::Begin(const JsonValue& start) {
    ready_ += '{';
    members_ = 0;
    for (const auto& [key, value] : start.members_) {
        Member(key, value);
    }
}

void JsonStream::MemberStart(const std::string& key) {
    if (members_++ != 0) {
        ready_ += ',';
    }
    Indent(ready_, kMemberDepth);
    ready_ += JsonString(key) + ": ";
}

void JsonStream::Member(const std::string& key, const JsonValue& value) {
    MemberStart(key);
    value.Write(ready_, kMemberDepth);
}

void JsonStream::BeginArray(const std::string& key) {
    MemberStart(key);
    ready_ += '[';
    items_ = 0;
}

void JsonStream::Item(const JsonValue& value) {
    if (items_++ != 0) {
        ready_ += ',';
    }
    Indent(ready_, kItemDepth);
    value.Write(ready_, kItemDepth);
}

void JsonStream::EndArray() {
    if (items_ != 0) {
        Indent(ready_, kMemberDepth);
    }
    ready_ += ']';
}

void JsonStream::End() {
    if (members_ != 0) {
        Indent(ready_, 0);
    }
    ready_ += "}\n";
}

// Only the text is emptied; the counters stay, so the next comma is right even after a Take in
// mid-array.
std::string JsonStream::Take() { return std::exchange(ready_, std::string()); }

}  // namespace clipwerk::cli
