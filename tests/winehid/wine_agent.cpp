/*
 * Starts programs under wine and talks to the helper agents among them, one text line per command
 * or answer. Agents may also send event lines unasked; nextAnswer counts those aside, so that ask
 * and askList see only answers. Commands must not overlap, since an answer is matched to its
 * command by order alone.
 */
#include "tests/winehid/wine_agent.h"

#include <sstream>

namespace kt17::winehid {
namespace {

using Clock = std::chrono::steady_clock;

bool IsEvent(const std::string& line) { return line == "change"; }

}  // namespace

std::unique_ptr<test::ChildProcess> StartInWine(const WineSetup& setup, const WinePrefix& prefix,
                                                const std::string& display, const std::string& program,
                                                const std::vector<std::string>& arguments) {
    // wine itself is the process started; the Windows program is its first argument.
    std::vector<std::string> line{program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return std::make_unique<test::ChildProcess>(setup.wine, line,
                                                test::ChildProcess::Options{prefix.environment(display), std::nullopt});
}

WineAgent::WineAgent(const WineSetup& setup, const WinePrefix& prefix, const std::string& display,
                     const std::string& program)
    : process_(StartInWine(setup, prefix, display, program)) {}

bool WineAgent::ready(std::chrono::milliseconds limit) { return nextAnswer(limit) == "ready"; }

std::string WineAgent::nextAnswer(std::chrono::milliseconds limit) {
    // One deadline covers the whole loop, so a stream of events cannot prolong the wait.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto line = process_->readLine(left.count() > 0 ? left : std::chrono::milliseconds(0));
        if (!line) return {};
        if (!IsEvent(*line)) return *line;
        ++events_[*line];
    }
}

std::string WineAgent::ask(const std::string& command, std::chrono::milliseconds limit) {
    // An empty string stands for a failed write as well as for a timeout.
    if (!process_->writeLine(command)) return {};
    return nextAnswer(limit);
}

std::vector<std::string> WineAgent::askList(const std::string& command, std::chrono::milliseconds limit) {
    std::vector<std::string> lines;
    if (!process_->writeLine(command)) return lines;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        std::string line = nextAnswer(left.count() > 0 ? left : std::chrono::milliseconds(0));
        // On a timeout the lines gathered so far are returned, just as after "end".
        if (line.empty() || line == "end") return lines;
        lines.push_back(std::move(line));
    }
}

int WineAgent::events(const std::string& name) {
    // Takes in what is already waiting, without blocking. Lines other than events are dropped, so
    // call this only when no answer is due.
    while (const auto line = process_->readLine(std::chrono::milliseconds(0))) {
        if (IsEvent(*line)) ++events_[*line];
    }
    return events_[name];
}

void WineAgent::quit() {
    process_->writeLine("quit");
    process_->wait(std::chrono::seconds(10));
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    // getline yields no field after a final tab, so it is added here: "a" and a tab give two
    // fields, the second empty.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

}  // namespace kt17::winehid
