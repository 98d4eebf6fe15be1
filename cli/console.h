#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace kt17::cli {

// The two output streams, shared by the sessions' threads: each call writes
// whole lines at once and flushes, so lines of different instruments never
// mix and a reader of a pipe sees each event as it happens.
class Console {
public:
    Console(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void line(const std::string& text);
    void error(const std::string& text);
    // Text as it is (terminal control sequences included), under the same lock.
    void raw(const std::string& text);

private:
    std::mutex mutex_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace kt17::cli
