#include "cli/headless_view.h"

#include <algorithm>

namespace kt17::cli {

bool HeadlessView::logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
}

void HeadlessView::setPr1Position(int position) {
    pr1Position = position;
    if (onProgress) onProgress(position, pr1Maximum);
}

void HeadlessView::appendLog(const std::string& line) {
    log.push_back(line);
    if (onLogLine) onLogLine(line);
}

void HeadlessBoxes::show(const std::string& text, const std::string&, BoxIcon) {
    shown.push_back(text);
    if (onBox) onBox(text);
}

}  // namespace kt17::cli
