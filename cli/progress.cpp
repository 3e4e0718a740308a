/*
 * Draws a one-line progress bar on standard error. Update redraws the line in place at a limited
 * rate, Finish draws it a last time and ends it with a newline, and both get their text from Line,
 * which works from its arguments alone. With redraw off, Update stays silent and Finish leaves a
 * single plain line, which suits a log file.
 */
#include "cli/progress.h"

#include <cstdio>

#include "cli/byte_words.h"

namespace clipwerk::cli {

namespace {

constexpr int kBarWidth = 24;

std::string Clock(double seconds) {
    // Rounds to the nearest second and never splits off hours: 89.6 gives 1:30 and 3700 gives
    // 61:40.
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(bool enabled, bool redraw, std::string label, uint64_t totalBytes)
    : enabled_(enabled),
      redraw_(redraw),
      label_(std::move(label)),
      total_(totalBytes),
      start_(std::chrono::steady_clock::now()) {}

std::string ProgressBar::Line(const std::string& label, uint64_t done, uint64_t total,
                              double seconds, const std::string& note) {
    // Past the total, the count of dashes below would turn negative and become a huge size_t.
    if (done > total) {
        done = total;
    }
    const double fraction = total == 0 ? 1.0 : double(done) / double(total);
    // Rounds down, so 999 of 1000 bytes shows 23 of 24 signs and 99%.
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar = label + " [" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(kBarWidth - filled), '-') + "]";
    char text[160];
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    std::snprintf(text, sizeof text, " %3d%%  %s / %s", static_cast<int>(fraction * 100),
                  ByteWords(done).c_str(), ByteWords(total).c_str());
    bar += text;
    // The rate is the average since the start: 30 of 90 bytes in 10 s is 3 a second, which leaves
    // 0:20.
    if (rate > 0 && done < total) {
        bar += "  " + ByteWords(static_cast<uint64_t>(rate)) + "/s";
        bar += "  " + Clock(double(total - done) / rate) + " left";
    }
    if (!note.empty()) {
        bar += "  " + note;
    }
    return bar;
}

void ProgressBar::Draw(const std::string& line) {
    std::string padded = line;
    // Blanks cover what a longer line left on the screen.
    if (padded.size() < lastLength_) {
        padded.append(lastLength_ - padded.size(), ' ');
    }
    lastLength_ = line.size();
    std::fprintf(stderr, "%s%s", redraw_ ? "\r" : "", padded.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Update(uint64_t doneBytes, const std::string& note) {
    if (!enabled_ || !redraw_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once, since lastDraw_ holds no time yet.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    Draw(
        Line(label_, doneBytes, total_, std::chrono::duration<double>(now - start_).count(), note));
}

void ProgressBar::Finish(uint64_t doneBytes, const std::string& note) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    Draw(
        Line(label_, doneBytes, total_, std::chrono::duration<double>(now - start_).count(), note));
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace clipwerk::cli
