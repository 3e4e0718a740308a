// Reads many WAVE files with Python's wave module in one python3 process (tests/tools/
// wavread_many.py), for tests that check more files than one process per file would allow.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_output.h"
#include "tests/support/read_whole.h"
#include "tests/support/test_env.h"

namespace clipwerk::test {

namespace python_many_detail {

// What a child printed on its standard output; no shell is involved.
inline std::string Output(const std::vector<std::string>& args) { return RunChild(args).output; }

// The interpreter that python3 on the path stands for, asked once: a launcher in front of it
// (a version manager's shim) would cost more than the reading itself on every call.
inline const std::string& Interpreter() {
    static const std::string path = [] {
        std::string text =
            Output({"python3", "-c", "import sys; print(sys.executable or 'python3')"});
        text = text.substr(0, text.find('\n'));
        return text.empty() ? std::string("python3") : text;
    }();
    return path;
}

inline IndependentRead ParseLine(const std::string& line, const std::string& raw) {
    IndependentRead read;
    if (line.rfind("error:", 0) == 0) {
        read.error = line;
        return read;
    }
    std::istringstream fields(line);
    uint64_t bytes = 0;
    if (!(fields >> read.channels >> read.sampleWidth >> read.rate >> read.frames >> bytes)) {
        read.error = "unreadable answer: " + line;
        return read;
    }
    read.audio = ReadWhole(raw);
    read.ok = read.audio.size() == bytes;
    if (!read.ok) {
        read.error = "the frames written differ from the count printed";
    }
    return read;
}

}  // namespace python_many_detail

// What Python's wave module reads from each of `paths`, in order; `script` is the path of
// wavread_many.py. A file that it rejects, or that no answer came for, is read.ok == false.
inline std::vector<IndependentRead> ReadManyWithPython(const std::vector<std::string>& paths,
                                                       const std::string& script) {
    TempDir scratch;
    std::string list;
    for (size_t i = 0; i < paths.size(); ++i) {
        list += paths[i] + "\t" + scratch.File(std::to_string(i) + ".raw") + "\n";
    }
    const std::string pairs = scratch.File("pairs.txt");
    WriteFile(pairs, Bytes(list.begin(), list.end()));
    std::istringstream lines(
        python_many_detail::Output({python_many_detail::Interpreter(), script, pairs}));
    std::vector<IndependentRead> reads;
    std::string line;
    while (reads.size() < paths.size() && std::getline(lines, line)) {
        reads.push_back(python_many_detail::ParseLine(
            line, scratch.File(std::to_string(reads.size()) + ".raw")));
    }
    while (reads.size() < paths.size()) {
        reads.emplace_back().error = "no answer from python3";
    }
    return reads;
}

}  // namespace clipwerk::test
