#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/child_process.h"
#include "tests/winehid/wine_setup.h"

namespace kt17::winehid {

// Starts a Windows program of the rig under wine, in the prefix's session
// (the first program started begins the session, as the rig's child, so
// winedevice.exe inherits the rig's environment).
std::unique_ptr<test::ChildProcess> StartInWine(const WineSetup& setup, const WinePrefix& prefix,
                                                const std::string& display, const std::string& program,
                                                const std::vector<std::string>& arguments = {});

// One of the rig's agents under wine, talked to a line at a time. Lines the
// agent says on its own (events such as "change") are counted, never taken
// for answers.
class WineAgent {
public:
    WineAgent(const WineSetup& setup, const WinePrefix& prefix, const std::string& display,
              const std::string& program);

    // The agent said it is ready within the limit.
    bool ready(std::chrono::milliseconds limit = std::chrono::seconds(60));
    // One answer line; empty when none came.
    std::string ask(const std::string& command, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The answer lines up to "end" (not included).
    std::vector<std::string> askList(const std::string& command,
                                     std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads what the agent said meanwhile and counts its events.
    int events(const std::string& name);
    void quit();

private:
    std::string nextAnswer(std::chrono::milliseconds limit);

    std::unique_ptr<test::ChildProcess> process_;
    std::map<std::string, int> events_;
};

// The tab-separated fields of an answer line.
std::vector<std::string> Fields(const std::string& line);

}  // namespace kt17::winehid
