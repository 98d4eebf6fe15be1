#pragma once

#include <string>

namespace kt17 {

// The caption the window carries from start-up until the instrument is
// announced: "Прошивка версии  F1.19 для КТ17", 31 characters, two spaces
// before the version label because it is built from two pieces that each
// bring one.
std::string StartupCaption();

}  // namespace kt17
