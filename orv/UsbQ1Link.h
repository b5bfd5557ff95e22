#pragma once

#include <functional>

#include "HidQ1Channel.h"
#include "OrvSettings.h"
#include "StringDescriptorQ1Channel.h"
#include "UpsTransport.h"

namespace orv {

// The way to a real USB UPS speaking Q1: finds the UPS (the one orv.conf names, else the first
// supported one), opens it over HID or over string descriptors, and turns the library's
// command numbers into Q1 commands and their replies.
class UsbQ1Link : public UpsTransport {
public:
    UsbQ1Link(HidPrimitives& hid, StringDescriptorPrimitives& strings,
              std::function<OrvSettings()> settings);
    ~UsbQ1Link() override;

    bool open(int kind) override;
    bool isOpen() const override;
    std::string output(int number) override;
    std::optional<std::string> input() override;
    void text(std::string_view command) override;
    void close() override;
    std::string deniedDevice() const override { return denied_; }

private:
    // Tries the devices that match; true when one opened.
    bool openFirst(UsbFamily family, const OrvSettings& settings);
    Q1Channel* channel();

    HidPrimitives& hid_;
    StringDescriptorPrimitives& strings_;
    std::function<OrvSettings()> settings_;
    HidQ1Channel hidChannel_;
    StringDescriptorQ1Channel stringChannel_;
    Q1Channel* open_ = nullptr;
    std::string denied_;
    // The reply to the last command; a status or probe reply is read at the first input().
    std::optional<std::string> reply_;
    bool replyPending_ = false;
};

}  // namespace orv
