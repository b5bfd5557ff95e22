#pragma once

#include <QString>

namespace lumora {

// The result of start-up's link step: a failure stops the load and shows its text.
struct LinkStartResult {
    bool ok = true;
    QString error;
};

// What the main window's start-up and exit paths need of the two UPS links.
class UpsLinks {
public:
    virtual ~UpsLinks() = default;
    // Start-up on USB: the start-up handshake, which ends with the poll or the connect retries on.
    virtual LinkStartResult startUsb() = 0;
    // Start-up on the serial port: open COM comPort (1..4) and start the link chain.
    virtual LinkStartResult startSerial(int comPort) = 0;
    // Exit paths: close the USB device / the serial port.
    virtual void closeUsbDevice() = 0;
    virtual void closeSerialPort() = 0;
    // The main window's unload on the serial link switches the serial timers off.
    virtual void stopSerialTimers() = 0;
};

// Until a link is available: nothing answers, and the serial port cannot be opened.
class NoUpsLinks : public UpsLinks {
public:
    LinkStartResult startUsb() override { return {false, QStringLiteral("No USB link is available")}; }
    LinkStartResult startSerial(int) override {
        return {false, QStringLiteral("No serial link is available")};
    }
    void closeUsbDevice() override {}
    void closeSerialPort() override {}
    void stopSerialTimers() override {}
};

}  // namespace lumora
