/*
 * Passes a box's text to onBox when one is set, ignoring caption and icon.
 */
#include "cli/headless_view.h"

namespace kt17::cli {

void HeadlessBoxes::show(const std::string& text, const std::string&, BoxIcon) {
    if (onBox) onBox(text);
}

}  // namespace kt17::cli
