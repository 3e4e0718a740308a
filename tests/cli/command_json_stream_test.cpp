// A document written as it goes is the very text of the same document built whole: whatever its
// array holds (nothing, one item, nested objects and arrays, text that needs escapes) and
// whatever members stand before and after the array.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/text/json.h"
#include "cli/text/json_stream.h"

namespace clipwerk::cli {
namespace {

// Each case builds one document twice and compares the texts. One is a JsonValue tree printed by
// Dump; the other comes from a JsonStream, called in the order Begin, BeginArray, Item for each
// element, EndArray, Member, End. Take is called between these steps and its pieces are joined, so
// the text must be right wherever it is divided.
struct StreamCase {
    const char* name;
    std::vector<JsonValue> items;
    bool membersAfter;
};

// Fewer than 3 channels give a null reason; more give one with quotes, a line feed and a control
// byte, so that the escapes are reached.
JsonValue File(const std::string& path, int channels) {
    return JsonValue::Object()
        .Set("path", path)
        .Set("accepted", channels < 3)
        .Set("seconds", 1.5)
        .Set("chunks", JsonValue::Array()
                           .Push(JsonValue::Object().Set("id", "fmt ").Set("size", 16))
                           .Push(JsonValue::Object().Set("id", "data").Set("size", uint64_t{4})))
        .Set("empty", JsonValue::Object())
        .Set("none", JsonValue::Array())
        .Set("reason", channels < 3 ? JsonValue() : JsonValue("\"6\" channels\n\x01"));
}

TEST(JsonStream, WritesTheTextOfTheWholeDocument) {
    const StreamCase cases[] = {
        {"no items", {}, true},
        {"one item", {File("/a.wav", 2)}, true},
        {"items of every kind",
         {File("/a.wav", 2), JsonValue(), JsonValue(7), JsonValue::Array(), File("/b\\c.wav", 6)},
         true},
        {"the array last", {File("/a.wav", 1), File("/b.wav", 2)}, false},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue files = JsonValue::Array();
        for (const JsonValue& item : c.items) {
            files.Push(item);
        }
        JsonValue whole = JsonDocument("info").Set("files", files);
        JsonStream stream;
        stream.Begin(JsonDocument("info"));
        stream.BeginArray("files");
        std::string text = stream.Take();
        for (const JsonValue& item : c.items) {
            stream.Item(item);
            text += stream.Take();
        }
        stream.EndArray();
        if (c.membersAfter) {
            // Set only now, behind files, to match the order in which the stream writes its
            // members.
            whole.Set("outcome", "failed").Set("reason", JsonValue());
            stream.Member("outcome", "failed");
            stream.Member("reason", JsonValue());
        }
        stream.End();
        text += stream.Take();
        EXPECT_EQ(whole.Dump(), text);
        // Take empties the stream: a second call without new output must not repeat the last
        // piece, or joined text would hold it twice.
        EXPECT_EQ("", stream.Take()) << "handed over once";
    }
}

TEST(JsonStream, AnEmptyDocumentIsAnEmptyObject) {
    JsonStream stream;
    stream.Begin(JsonValue::Object());
    stream.End();
    EXPECT_EQ(JsonValue::Object().Dump(), stream.Take());
}

}  // namespace
}  // namespace clipwerk::cli
