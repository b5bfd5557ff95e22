#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// What the five calls of liborv.so need from a way to the UPS: the simulator socket or a real
// USB device. At most one device is open at a time.
class UpsTransport {
public:
    virtual ~UpsTransport() = default;

    // Opens the UPS as a device of this kind (2 or 1); true when it is open.
    virtual bool open(int kind) = 0;
    virtual bool isOpen() const = 0;
    // Sends a command number; returns the acknowledgement bytes (empty: write none).
    virtual std::string output(int number) = 0;
    // The reply to the last command, when one came.
    virtual std::optional<std::string> input() = 0;
    // Sends a free-text command; nothing is read back.
    virtual void text(std::string_view command) = 0;
    virtual void close() = 0;
    // When the last open found a UPS that it had no rights to open: that device's path.
    virtual std::string deniedDevice() const { return {}; }
};

}  // namespace orv
