#pragma once

#include "UpsLinks.h"

#include <memory>

namespace lumora {

class HistorySampler;
class MainForm;
class SerialLinkSide;
class UsbDevice;
class UsbLink;
struct MonitorContext;

// The two links the main window's start-up and exit paths use: the USB link on the UPS's USB
// library, and the serial link behind its seam. It also owns the history sampler, whose
// samples take the values of whichever link is in use.
class UpsLinkSet : public UpsLinks {
public:
    UpsLinkSet(MonitorContext& context, MainForm& form, UsbDevice& device, SerialLinkSide& serial);
    ~UpsLinkSet() override;

    LinkStartResult startUsb() override;
    LinkStartResult startSerial(int comPort) override;
    void closeUsbDevice() override;
    void closeSerialPort() override;
    void stopSerialTimers() override;

    // The settings window has saved a link in [Mscomm] ComboPort. A running link follows the key
    // on its own (its timers read it); when none runs, because start-up found no usable port,
    // the chosen one starts here, so the choice never waits for the next start of the program.
    void linkChosen();
    // A link timer of either link is on.
    bool linkRunning() const;

    UsbLink& usb() const { return *usb_; }
    HistorySampler& sampler() const { return *sampler_; }

private:
    MonitorContext& ctx_;
    MainForm& form_;
    UsbDevice& device_;
    SerialLinkSide& serial_;
    HistorySampler* sampler_;
    UsbLink* usb_;
};

}  // namespace lumora
