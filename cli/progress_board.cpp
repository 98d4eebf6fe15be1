/*
 * Builds each redraw as one string that moves the cursor up over the rows drawn last time and
 * writes them anew, leaving it on the line below the last row.
 */
#include "cli/progress_board.h"

namespace kt17::cli {
namespace {
constexpr const char* kClearLine = "\x1b[2K";
constexpr const char* kClearBelow = "\x1b[J";
}  // namespace

std::size_t ProgressBoard::addRow(std::string text) {
    rows_.push_back(std::move(text));
    return rows_.size() - 1;
}

// Goes by drawn_, not rows_.size(), since rows may have been added after the last drawing. Zero
// needs its own case: terminals take a cursor-up count of 0 as 1.
std::string ProgressBoard::backToTop() const {
    // To the first column of the board's first row.
    if (drawn_ == 0) return "\r";
    return "\r\x1b[" + std::to_string(drawn_) + "A";
}

std::string ProgressBoard::rowsText() const {
    std::string text;
    for (const std::string& row : rows_) text += kClearLine + row + "\n";
    return text;
}

void ProgressBoard::draw() {
    console_.raw(backToTop() + rowsText());
    drawn_ = rows_.size();
}

void ProgressBoard::message(const std::string& line) {
    console_.raw(backToTop() + kClearBelow + line + "\n" + rowsText());
    drawn_ = rows_.size();
}

}  // namespace kt17::cli
