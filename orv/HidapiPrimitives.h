/*
 * Declares a HID backend that owns at most one hidapi device and closes it on destruction.
 */
#pragma once

#include "UsbPrimitives.h"

// The struct tag behind hidapi's hid_device, so that includers do not need hidapi's header.
struct hid_device_;

namespace orv {

// The HID primitives on hidapi's hidraw backend.
class HidapiPrimitives : public HidPrimitives {
public:
    ~HidapiPrimitives() override;
    std::vector<UsbDeviceEntry> enumerate() override;
    OpenStatus open(const std::string& path) override;
    bool write(const std::uint8_t* report, std::size_t size) override;
    int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) override;
    void close() override;
    std::int64_t nowMs() override;

private:
    bool init();

    bool initialised_ = false;
    hid_device_* device_ = nullptr;
};

}  // namespace orv
