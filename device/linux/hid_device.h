#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "device/hid_transport.h"
#include "device/linux/unique_fd.h"

namespace kt17 {

// Pluggings-in (by identity) that a call found gone for good. One backend
// and every handle it opened share it, from the UI thread and the
// input-report readers alike.
class DepartedDevices {
public:
    void add(const std::string& identity);
    bool contains(const std::string& identity) const;
    // Forgets every identity not in listed. Identities are never reused, so
    // this only keeps the set small.
    void keepOnly(const std::set<std::string>& listed);

private:
    mutable std::mutex mutex_;
    std::set<std::string> identities_;
};

// One open hidraw node, checked by the backend before it is handed out.
//
// Feature reports go through HIDIOCSFEATURE / HIDIOCGFEATURE with exactly the
// caller's length; input reports through poll and read, one report per read.
// Each call keeps its own errno (lastError), so nothing about one call's
// failure is shared with another handle or survives the next call. The
// kernel answers ENODEV, and a poll sees a hang-up, only once the device has
// gone: the handle then counts as gone, tells the departed set, and fails
// every later call without touching the node.
class NativeHidDevice final : public HidDevice {
public:
    // The kernel's hidraw layer takes no longer report; the ioctl's size
    // field could not carry one either.
    static constexpr std::size_t kMaxReportSize = 16383;

    // claim keeps the device this program's (the backend's lock on the
    // node) for as long as any handle on it is open.
    NativeHidDevice(UniqueFd node, int featureLength, std::string identity,
                 std::shared_ptr<DepartedDevices> departed, std::shared_ptr<const void> claim = {});

    int featureReportLength() override { return featureLength_; }
    bool setFeature(std::span<const std::uint8_t> report) override;
    int getFeature(std::span<std::uint8_t> report) override;
    int readInput(std::span<std::uint8_t> report, int timeoutMs) override;
    bool gone() const override { return gone_; }
    // HIDIOCGRAWINFO on the open node: the kernel answers ENODEV as soon as
    // the device has left, before its sysfs entry goes.
    bool stillThere() override;

    // errno of this handle's last call; 0 after one that succeeded or timed out.
    int lastError() const { return lastError_; }

private:
    // Records a failed call; returns false for the caller's convenience.
    bool failWith(int error);
    // True (and the failure recorded) when a call must not reach the node:
    // the device has gone, or no report can have that size.
    bool refuseSize(std::size_t size);

    UniqueFd node_;
    int featureLength_;
    std::string identity_;
    std::shared_ptr<DepartedDevices> departed_;
    std::shared_ptr<const void> claim_;
    int lastError_ = 0;
    bool gone_ = false;
};

}  // namespace kt17
