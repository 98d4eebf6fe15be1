/*
 * Drives one open hidraw node for feature and input reports and remembers which pluggings-in have
 * left. A transfer first passes refuseSize, then makes its system calls, and ends by clearing
 * lastError_ or by going through failWith. An ENODEV there marks the handle gone and puts its
 * identity in the DepartedDevices set it shares. That set has its own mutex; a handle's lastError_
 * and gone_ have none, so calls on one handle must not overlap.
 */
#include "device/linux/hid_device.h"

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace kt17 {

void DepartedDevices::add(const std::string& identity) {
    const std::lock_guard lock(mutex_);
    identities_.insert(identity);
}

bool DepartedDevices::contains(const std::string& identity) const {
    const std::lock_guard lock(mutex_);
    return identities_.contains(identity);
}

void DepartedDevices::keepOnly(const std::set<std::string>& listed) {
    const std::lock_guard lock(mutex_);
    std::erase_if(identities_, [&](const std::string& identity) { return !listed.contains(identity); });
}

NativeHidDevice::NativeHidDevice(UniqueFd node, int featureLength, std::string identity,
                           std::shared_ptr<DepartedDevices> departed, std::shared_ptr<const void> claim)
    : node_(std::move(node)), featureLength_(featureLength), identity_(std::move(identity)),
      departed_(std::move(departed)), claim_(std::move(claim)) {}

// ENODEV is the one final error: gone_ is never reset, and the identity is added only the first
// time. Callers pass errno by value, so locking and inserting here cannot disturb the code that is
// recorded.
bool NativeHidDevice::failWith(int error) {
    lastError_ = error;
    if (error == ENODEV && !gone_) {
        gone_ = true;
        departed_->add(identity_);
    }
    return false;
}

// Gone is tested before the size, so a handle whose device has left reports ENODEV even for an
// empty span. Sizes 1 to 16383 pass; 0 and 16384 give EINVAL.
bool NativeHidDevice::refuseSize(std::size_t size) {
    if (gone_) {
        failWith(ENODEV);
        return true;
    }
    if (size == 0 || size > kMaxReportSize) {
        failWith(EINVAL);
        return true;
    }
    return false;
}

bool NativeHidDevice::setFeature(std::span<const std::uint8_t> report) {
    if (refuseSize(report.size())) return false;
    // The kernel only reads the buffer for a set, whatever the ioctl's
    // direction bits say.
    const int sent = ::ioctl(node_.get(), HIDIOCSFEATURE(report.size()), report.data());
    if (sent < 0) return failWith(errno);
    // A short count is a failure too: 64 returned for a 65-byte report becomes EIO.
    if (static_cast<std::size_t>(sent) != report.size()) return failWith(EIO);
    lastError_ = 0;
    return true;
}

int NativeHidDevice::getFeature(std::span<std::uint8_t> report) {
    if (refuseSize(report.size())) return -1;
    const int received = ::ioctl(node_.get(), HIDIOCGFEATURE(report.size()), report.data());
    // Nothing delivered, not even the report id, is no answer either.
    if (received <= 0) {
        failWith(received < 0 ? errno : EIO);
        return -1;
    }
    lastError_ = 0;
    return static_cast<int>(std::min(static_cast<std::size_t>(received), report.size()));
}

bool NativeHidDevice::stillThere() {
    if (gone_) return false;
    hidraw_devinfo info{};
    if (::ioctl(node_.get(), HIDIOCGRAWINFO, &info) < 0) {
        failWith(errno);
        // Only ENODEV sets gone_, so after another ioctl error the answer is still true, while
        // lastError() keeps that error.
        return !gone_;
    }
    lastError_ = 0;
    return true;
}

int NativeHidDevice::readInput(std::span<std::uint8_t> report, int timeoutMs) {
    if (refuseSize(report.size())) return -1;
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, before the loop, so retries use up the remaining time instead of
    // starting the time-out again. A negative timeoutMs counts as 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting{node_.get(), POLLIN, 0};
        // Past the deadline left is negative, which poll would take as waiting without end; raised
        // to 0 it makes one last look and returns.
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            failWith(errno);
            return -1;
        }
        if (ready == 0) {
            lastError_ = 0;
            return 0;
        }
        // hidraw says POLLHUP / POLLERR only for a device that has gone.
        if ((waiting.revents & POLLIN) == 0) {
            failWith(ENODEV);
            return -1;
        }
        const ssize_t got = ::read(node_.get(), report.data(), report.size());
        if (got >= 0) {
            lastError_ = 0;
            return static_cast<int>(got);
        }
        if (errno != EAGAIN && errno != EINTR) {
            failWith(errno);
            return -1;
        }
        // Another reader took the report first, or a signal came: wait on,
        // but never past the time-out.
        if (Clock::now() >= deadline) {
            lastError_ = 0;
            return 0;
        }
    }
}

}  // namespace kt17
