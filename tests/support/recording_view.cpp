/*
 * Adds up recorded pauses and stores message boxes, so tests neither wait nor click.
 */
#include "tests/support/recording_view.h"

namespace kt17::test {

std::chrono::milliseconds CountingPause::total() const {
    std::chrono::milliseconds sum{0};
    for (auto p : pauses) sum += p;
    return sum;
}

void RecordingBoxes::show(const std::string& text, const std::string& caption, BoxIcon icon) {
    // Stored before onShow runs, so the callback already finds this box.
    shown.push_back({text, caption, icon});
    if (onShow) onShow();
}

}  // namespace kt17::test
