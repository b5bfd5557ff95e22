#pragma once

#include "Q1Channel.h"
#include "UsbPrimitives.h"

namespace orv {

// Q1 over USB HID: a command goes out as 8-byte output reports (report id 0, then up to 8
// command bytes, zero-padded); the reply comes back as input reports, collected up to its
// carriage return, or, from a unit that sends none, to the zero padding after its last byte or to
// the end of the bound (see q1Reply). Zero bytes are padding and are dropped.
class HidQ1Channel : public Q1Channel {
public:
    static constexpr std::size_t kReportSize = 8;
    // Reports still queued from before a command are read away, but never without end.
    static constexpr int kMaxStaleReports = 64;

    explicit HidQ1Channel(HidPrimitives& hid) : hid_(hid) {}

    // Takes over a device that hid opened.
    void attach() { open_ = true; }
    bool isOpen() const override { return open_; }
    bool send(std::string_view command) override;
    std::optional<std::string> receive() override;
    void close() override;

private:
    // Reads away what is already queued; false when the device failed.
    bool drain();
    // A device that failed is closed, so that the monitor's next connect opens it anew.
    void fail(const char* operation);

    HidPrimitives& hid_;
    bool open_ = false;
};

}  // namespace orv
