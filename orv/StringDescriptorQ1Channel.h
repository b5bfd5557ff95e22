#pragma once

#include <cstdint>

#include "Q1Channel.h"
#include "UsbPrimitives.h"

namespace orv {

// Q1 over USB string descriptors: each command is the index of a string descriptor, and
// fetching that descriptor both runs the command and brings its reply, a UTF-16LE string.
//
// The indices of this family:
//   Q1 status   3        I identity   12       F rating    13
//   T test 10 s 4        TL test till battery low 20        CT cancel test 11
// Other commands (the temperature probe, timed tests, shutdown) have no index and are not sent.
class StringDescriptorQ1Channel : public Q1Channel {
public:
    // Some units lock up on longer requests.
    static constexpr int kRequestLength = 102;

    explicit StringDescriptorQ1Channel(StringDescriptorPrimitives& usb) : usb_(usb) {}

    // Takes over a device that usb opened, asking in this language.
    void attach(std::uint16_t languageId);
    bool isOpen() const override { return open_; }
    bool send(std::string_view command) override;
    std::optional<std::string> receive() override;
    void close() override;

    // The descriptor index of a Q1 command, if this family has one.
    static std::optional<std::uint8_t> indexOf(std::string_view command);

private:
    StringDescriptorPrimitives& usb_;
    bool open_ = false;
    std::uint16_t languageId_ = 0x0409;
    std::optional<std::string> reply_;
};

}  // namespace orv
