#pragma once

#include <cstdint>

#include "device/controlled_device.h"
#include "sim/sim_peripheral.h"

namespace kt17::sim {

// A controller device object that talks straight to a simulated peripheral,
// for handler tests that need no controller. unplug() makes every later
// transfer fail, as a device that went does.
class DirectDevice : public ControlledDevice {
public:
    DirectDevice(SimPeripheral& peripheral, std::uint16_t vendorId = 0xFF4D,
                 std::uint16_t productId = 0xF524);

    void unplug() { plugged_ = false; }
    int sets() const { return sets_; }
    int gets() const { return gets_; }

    int featureReportLength() override;
    bool setFeature(std::span<const std::uint8_t> report) override;
    bool getFeature(std::span<std::uint8_t> report) override;
    std::uint16_t vendorId() const override { return vendorId_; }
    std::uint16_t productId() const override { return productId_; }
    bool pluggedIn() const override { return plugged_; }
    bool CheckOut() override;
    bool checkedOut() const override { return checkedOut_; }

private:
    SimPeripheral& peripheral_;
    std::uint16_t vendorId_;
    std::uint16_t productId_;
    bool plugged_ = true;
    bool checkedOut_ = false;
    int sets_ = 0;
    int gets_ = 0;
};

}  // namespace kt17::sim
