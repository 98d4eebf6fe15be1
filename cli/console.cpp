/*
 * Writes to two streams under one mutex and flushes before releasing it.
 */
#include "cli/console.h"

namespace kt17::cli {

void Console::line(const std::string& text) {
    const std::lock_guard lock(mutex_);
    out_ << text << '\n';
    out_.flush();
}

void Console::error(const std::string& text) {
    const std::lock_guard lock(mutex_);
    // Flushing out_ first sends earlier lines on before the error.
    out_.flush();
    err_ << text << '\n';
    err_.flush();
}

void Console::raw(const std::string& text) {
    const std::lock_guard lock(mutex_);
    out_ << text;
    out_.flush();
}

}  // namespace kt17::cli
