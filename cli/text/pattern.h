// Output names from a printf-style pattern such as part-%02d.wav, numbered from 1.
#pragma once

#include <optional>
#include <string>

namespace clipwerk::cli {

// A pattern holds exactly one integer conversion (%d or %i with optional flags 0 and -, and a
// width) and otherwise only literal text and %%. Nothing when the pattern is not of that form.
class NamePattern {
public:
    static std::optional<NamePattern> Parse(const std::string& text);
    std::string Name(int number) const;

private:
    std::string before_;
    std::string after_;
    bool zeroPad_ = false;
    bool leftAlign_ = false;
    int width_ = 0;
};

}  // namespace clipwerk::cli
