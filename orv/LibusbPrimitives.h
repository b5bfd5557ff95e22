#pragma once

#include "UsbPrimitives.h"

struct libusb_context;
struct libusb_device_handle;

namespace orv {

// The string-descriptor primitives on libusb 1.0. Devices are found in sysfs and opened by
// their device node, so libusb runs no discovery and starts no thread of its own. The kernel
// driver is left attached: string descriptors come over the control endpoint.
class LibusbPrimitives : public StringDescriptorPrimitives {
public:
    ~LibusbPrimitives() override;
    std::vector<UsbDeviceEntry> enumerate() override;
    OpenStatus open(const std::string& path) override;
    int stringDescriptor(std::uint8_t index, std::uint16_t languageId, std::uint8_t* buffer,
                         int size, int timeoutMs) override;
    void close() override;

private:
    bool init();

    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    int fd_ = -1;
};

}  // namespace orv
