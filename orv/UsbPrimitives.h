#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// One USB device that enumeration found, with the path that opens it.
struct UsbDeviceEntry {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;
    std::string path;
};

enum class OpenStatus { Opened, NoPermission, Failed };

// The few operations the HID transport needs from the machine, one device at a time; the
// real ones go through hidapi's hidraw backend, the tests script them.
class HidPrimitives {
public:
    virtual ~HidPrimitives() = default;
    virtual std::vector<UsbDeviceEntry> enumerate() = 0;
    virtual OpenStatus open(const std::string& path) = 0;
    // One output report, report id first; false when the device refused it or is gone.
    virtual bool write(const std::uint8_t* report, std::size_t size) = 0;
    // One input report into buffer: its size; 0 when none came within timeoutMs (0 = do not
    // wait); -1 when the device failed.
    virtual int read(std::uint8_t* buffer, std::size_t size, int timeoutMs) = 0;
    virtual void close() = 0;
    // Monotonic milliseconds, for the bound on one reply.
    virtual std::int64_t nowMs() = 0;
};

// The operations the string-descriptor transport needs; the real ones go through libusb.
class StringDescriptorPrimitives {
public:
    virtual ~StringDescriptorPrimitives() = default;
    virtual std::vector<UsbDeviceEntry> enumerate() = 0;
    virtual OpenStatus open(const std::string& path) = 0;
    // The raw string descriptor of index in language languageId, at most size bytes: the number
    // of bytes received, or -1 when the transfer failed.
    virtual int stringDescriptor(std::uint8_t index, std::uint16_t languageId, std::uint8_t* buffer,
                                 int size, int timeoutMs) = 0;
    virtual void close() = 0;
};

}  // namespace orv
