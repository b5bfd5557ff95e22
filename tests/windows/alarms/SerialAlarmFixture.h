#pragma once

#include <memory>

#include "AlarmFixture.h"
#include "SerialFixture.h"
#include "SerialShutdownCommandSender.h"
#include "UsbShutdownCommandSender.h"

namespace lumora::test {

// On the serial link with its scripted port, the USB link beside it on its in-process UPS; the
// command goes out through the link in use.
class SerialAlarmHarness : public WithPowerAlarms<SerialHarness> {
public:
    SerialAlarmHarness() {
        plugSenders = [this] {
            serialSender = std::make_unique<SerialShutdownCommandSender>(serial());
            road.setCommandSender(LinkMode::Serial, serialSender.get());
            road.setCommandSender(LinkMode::Usb, &usbSender);
        };
    }
    // The shutdown commands among the bytes written to the port: every write that begins with
    // "S".
    QList<QByteArray> commandsWritten() const {
        QList<QByteArray> out;
        for (const QByteArray& w : port.written())
            if (w.startsWith('S')) out << w;
        return out;
    }

    std::unique_ptr<SerialShutdownCommandSender> serialSender;
    UsbShutdownCommandSender usbSender{*usbDevice, state.usb};
};

class SerialAlarmFixture : public ::testing::Test, public SerialAlarmHarness {};

}  // namespace lumora::test
