/*
 * Joins fixed pieces into a caption that is the same on each call.
 */
#include "app/startup_caption.h"

namespace kt17 {
namespace {

constexpr const char* kCaptionStart = "Прошивка версии ";
constexpr const char* kSeparator = " ";
// A constant, not read from the firmware image, so a different image leaves the caption unchanged.
constexpr const char* kImageVersionLabel = "F1.19";
constexpr const char* kModelSuffix = " для КТ17";

}  // namespace

std::string StartupCaption() {
    std::string caption = kCaptionStart;
    caption += kSeparator;
    caption += kImageVersionLabel;
    caption += kModelSuffix;
    return caption;
}

}  // namespace kt17
