#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/console.h"

namespace kt17::cli {

// One line per instrument at the bottom of a terminal, redrawn in place;
// messages go out above it and push it down. Not locked: its owner
// serialises the calls.
class ProgressBoard {
public:
    explicit ProgressBoard(Console& console) : console_(console) {}

    std::size_t addRow(std::string text);
    void setRow(std::size_t row, std::string text) { rows_.at(row) = std::move(text); }
    // Puts the rows on the screen again (the first time: below what is there).
    void draw();
    // A line above the rows, which follow it again.
    void message(const std::string& line);

private:
    std::string rowsText() const;
    std::string backToTop() const;

    Console& console_;
    std::vector<std::string> rows_;
    std::size_t drawn_ = 0;  // rows on the screen now
};

}  // namespace kt17::cli
