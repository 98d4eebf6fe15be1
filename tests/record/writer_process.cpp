/*
 * Cuts the bytes that readMore gathers in pending_ into lines. What follows a newline stays for
 * the next call: "a\r\nb" gives "a" and keeps "b".
 */
#include "tests/record/writer_process.h"

namespace kt17::test {

std::optional<std::string> WriterProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The limit covers the whole line, so each further read gets only the time left.
        if (left.count() < 0 || !readMore(left)) return std::nullopt;
    }
}

}  // namespace kt17::test
