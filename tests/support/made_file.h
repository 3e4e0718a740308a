// A test file written at `path`: its bytes from `bytes`, or, when that is null, made by another
// program (sox, ffmpeg) whose arguments name the output OUT.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/child_output.h"
#include "tests/support/test_env.h"
#include "tests/support/wave_builder.h"

namespace clipwerk::test {

inline void MakeFile(const std::string& path, Bytes (*bytes)(),
                     const std::vector<std::string>& maker) {
    if (bytes != nullptr) {
        WriteFile(path, bytes());
        return;
    }
    std::vector<std::string> args = maker;
    std::replace(args.begin(), args.end(), std::string("OUT"), path);
    const ChildRun made = RunChild(args, true);
    ASSERT_TRUE(made.started && made.status == 0) << made.output;
}

}  // namespace clipwerk::test
