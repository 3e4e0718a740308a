// Checks a --json document against the command's schema file with Python's jsonschema: the
// text must be exactly one JSON document, and the schema must admit it.
#pragma once

#include <fstream>
#include <string>

#include "tests/support/child_output.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {

// The schema file as the repository holds it.
inline std::string JsonSchemaPath() { return CLIPWERK_SOURCE_DIR "/cli/clipwerk-json.schema.json"; }

// "" when `document` validates; else one line for each thing the validator found wrong.
inline std::string SchemaProblems(const std::string& document) {
    static constexpr const char* kCheck = R"(import json, sys, jsonschema
with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
with open(sys.argv[2], encoding="utf-8") as f:
    document = json.load(f)
found = sorted(jsonschema.Draft202012Validator(schema).iter_errors(document), key=str)
for error in found:
    print("%s: %s" % ("/".join(map(str, error.absolute_path)) or "document", error.message))
sys.exit(1 if found else 0)
)";
    const TempDir dir;
    const std::string file = dir.File("document.json");
    std::ofstream(file, std::ios::binary) << document;
    const ChildRun run = RunChild({"python3", "-c", kCheck, JsonSchemaPath(), file}, true);
    if (!run.started) {
        return "python3 did not run: " + run.output;
    }
    return run.status == 0 ? "" : run.output.empty() ? "the validator failed" : run.output;
}

}  // namespace clipwerk::test
