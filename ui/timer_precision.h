#pragma once

namespace kt17 {

// Timers shorter than this pace an update (the 1 ms block writer, the 2 ms
// finisher, the progress bar's repaints) and are kept close to their
// interval; longer ones (the 500 ms status poll) may tick a little late and
// cost nothing while they wait.
inline constexpr int kPreciseTimerBelowMs = 100;

}  // namespace kt17
