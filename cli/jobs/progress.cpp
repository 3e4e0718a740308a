#include "cli/jobs/progress.h"

#include <algorithm>
#include <cstdio>

#include "cli/text/byte_words.h"

#include "cli/system/system.h"

namespace clipwerk::cli {

namespace {

constexpr int kBarWidth = 24;
// Under this the bar says too little to be worth its brackets.
constexpr int kLeastBarWidth = 4;

std::string Clock(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string Bar(int width, double fraction) {
    const int filled = std::clamp(static_cast<int>(fraction * width), 0, width);
    return " [" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '-') + "]";
}

// The columns the bar may fill: the terminal's of standard error, else COLUMNS, else 80.
int Columns() {
    const int terminal = sys::TerminalColumns(2);
    if (terminal > 0) {
        return terminal;
    }
    const std::string columns = sys::Environment("COLUMNS");
    if (!columns.empty() && columns.size() <= 5 &&
        columns.find_first_not_of("0123456789") == std::string::npos) {
        const int value = std::stoi(columns);
        if (value > 0) {
            return value;
        }
    }
    return 80;
}

}  // namespace

ProgressBar::ProgressBar(bool enabled, bool redraw, std::string label, uint64_t totalBytes)
    : enabled_(enabled),
      redraw_(redraw),
      label_(std::move(label)),
      total_(totalBytes),
      start_(std::chrono::steady_clock::now()),
      columns_(enabled ? Columns() : 80) {}

std::string ProgressBar::Line(const std::string& label, uint64_t done, uint64_t total,
                              double seconds, const std::string& note, int columns) {
    if (done > total) {
        done = total;
    }
    const double fraction = total == 0 ? 1.0 : double(done) / double(total);
    char percent[16];
    std::snprintf(percent, sizeof percent, " %3d%%", static_cast<int>(fraction * 100));
    const std::string bytes = "  " + ByteWords(done) + " / " + ByteWords(total);
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    std::string speed;
    std::string left;
    if (rate > 0 && done < total) {
        speed = "  " + ByteWords(static_cast<uint64_t>(rate)) + "/s";
        left = "  " + Clock(double(total - done) / rate) + " left";
    }
    std::string remark = note.empty() ? std::string() : "  " + note;
    // A line as wide as the terminal wraps, and a carriage return then goes back to the second
    // row only: the line stays a column short. What matters least goes first as the room
    // shrinks: the rate, the time left, the note, then the bar's own width.
    const size_t room = static_cast<size_t>(std::max(columns, 2) - 1);
    const auto compose = [&](int barWidth, bool withBytes) {
        return label + (barWidth > 0 ? Bar(barWidth, fraction) : std::string()) + percent +
               (withBytes ? bytes : std::string()) + speed + left + remark;
    };
    std::string line = compose(kBarWidth, true);
    for (std::string* part : {&speed, &left, &remark}) {
        if (line.size() <= room) {
            return line;
        }
        part->clear();
        line = compose(kBarWidth, true);
    }
    if (line.size() > room) {
        const size_t others = compose(0, true).size() + 3;  // " [" and "]"
        const int width = room > others ? static_cast<int>(room - others) : 0;
        line = compose(width >= kLeastBarWidth ? std::min(width, kBarWidth) : 0, true);
    }
    if (line.size() > room) {
        line = compose(0, false);
    }
    if (line.size() > room) {
        line.resize(room);
    }
    return line;
}

void ProgressBar::Draw(const std::string& line) {
    // Blanks over what is left of a longer line before, but never past the room that this one
    // has: on a terminal that has narrowed, they would wrap.
    std::string padded = line;
    const size_t room = static_cast<size_t>(std::max(columns_, 2) - 1);
    const size_t blank = std::min(lastLength_, room);
    if (padded.size() < blank) {
        padded.append(blank - padded.size(), ' ');
    }
    lastLength_ = line.size();
    std::fprintf(stderr, "%s%s", redraw_ ? "\r" : "", padded.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

std::string ProgressBar::LineNow(uint64_t doneBytes, const std::string& note) {
    // The terminal may have been resized since the last line: its width is read each time.
    columns_ = Columns();
    const auto now = std::chrono::steady_clock::now();
    return Line(label_, doneBytes, total_, std::chrono::duration<double>(now - start_).count(),
                note, columns_);
}

void ProgressBar::Update(uint64_t doneBytes, const std::string& note) {
    if (!enabled_ || !redraw_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    Draw(LineNow(doneBytes, note));
}

void ProgressBar::Finish(uint64_t doneBytes, const std::string& note) {
    if (!enabled_) {
        return;
    }
    Draw(LineNow(doneBytes, note));
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace clipwerk::cli
