#pragma once

#include "UpsCommandSender.h"

namespace lumora {

class UsbDevice;
struct UsbStatus;

// Hands the shutdown command to the UPS's USB library through its test call, the way the
// library expects the free text; its acknowledgement is not examined.
class UsbShutdownCommandSender : public UpsCommandSender {
public:
    UsbShutdownCommandSender(UsbDevice& device, UsbStatus& status);
    // Only while the link is up: after a link loss the device is closed.
    bool canSend() const override;
    bool sendShutdownCommand(const QByteArray& nineBytes) override;

private:
    UsbDevice& device_;
    UsbStatus& status_;
};

}  // namespace lumora
