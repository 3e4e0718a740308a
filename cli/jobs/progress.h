// The progress bar on standard error: percentage, bytes, rate and time left, redrawn in place,
// never wider than the terminal leaves room for.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace clipwerk::cli {

class ProgressBar {
public:
    // `enabled` false draws nothing at all; `redraw` false writes only the last state, as one
    // plain line.
    ProgressBar(bool enabled, bool redraw, std::string label, uint64_t totalBytes);
    // Redraws when the line changed and at most a few times a second.
    void Update(uint64_t doneBytes, const std::string& note = "");
    // Draws the last state and ends the line.
    void Finish(uint64_t doneBytes, const std::string& note = "");

    // One line of the bar, without the carriage return, at most `columns` - 1 wide: as the
    // columns grow fewer it drops the rate, the time left and the note, then narrows the bar.
    static std::string Line(const std::string& label, uint64_t done, uint64_t total, double seconds,
                            const std::string& note, int columns = 80);

private:
    void Draw(const std::string& line);
    // The line for now, at the terminal's width as it is now.
    std::string LineNow(uint64_t doneBytes, const std::string& note);

    bool enabled_;
    bool redraw_;
    std::string label_;
    uint64_t total_;
    std::chrono::steady_clock::time_point start_;
    int columns_;  // of the terminal, as last read
    std::chrono::steady_clock::time_point lastDraw_{};
    size_t lastLength_ = 0;
    bool drawn_ = false;
};

}  // namespace clipwerk::cli
