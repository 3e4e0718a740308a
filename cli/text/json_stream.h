// A JSON document written as it goes, for a command that describes many files: its members in
// order, one of them an array whose items are handed over one by one, so that the document never
// stands whole in memory. The text is the very one that JsonValue::Dump() gives for the whole
// document; Take() hands over what is ready, for the caller to write at once.
#pragma once

#include <string>

#include "cli/text/json.h"

namespace clipwerk::cli {

class JsonStream {
public:
    // The document's start: the members of `start`, an object (such as JsonDocument() made).
    void Begin(const JsonValue& start);
    // A member behind those written.
    void Member(const std::string& key, const JsonValue& value);
    // A member that is an array, its items to follow.
    void BeginArray(const std::string& key);
    void Item(const JsonValue& value);
    void EndArray();
    // The document's end, with its newline.
    void End();
    // The text made since the last Take().
    std::string Take();

private:
    void MemberStart(const std::string& key);

    std::string ready_;
    size_t members_ = 0;
    size_t items_ = 0;
};

}  // namespace clipwerk::cli
