#pragma once

#include <string>
#include <string_view>
#include <thread>

namespace kt17 {

// The instrument's companion measurement program, which must not hold the
// instrument while the firmware is rewritten.
inline constexpr std::string_view kCompanionImageName = "RLC_kt17.exe";

// Ends by force every process of this user whose image name is imageName,
// case not counting (as Windows compares image names), and never this
// process or one of another user. Quick and
// silent: whatever cannot be ended is left alone. Platform part.
void EndCompanionProcesses(std::string_view imageName);

// Runs EndCompanionProcesses on a thread of its own, so start-up never waits
// for it; the destructor joins it (by then it has long finished).
class CompanionEnder {
public:
    explicit CompanionEnder(std::string_view imageName = kCompanionImageName);
    CompanionEnder(const CompanionEnder&) = delete;
    CompanionEnder& operator=(const CompanionEnder&) = delete;

    // Waits for the run to end; destruction waits for it too.
    void join();

private:
    std::jthread worker_;
};

}  // namespace kt17
