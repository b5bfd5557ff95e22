#pragma once

#include <QByteArray>
#include <QString>

namespace lumora {

class SerialPort;
class UsbDevice;
struct MonitorState;

// The self-test commands over the link in use ([Mscomm] ComboPort: USB or serial). Each goes out
// once and is not confirmed; a command that cannot go out (library missing, port closed) is
// skipped and reported as false, and the caller carries on.
//
// USB: the ten-second test is command number 4, the test until battery low 5, the cancel 7, all
// through CmdOutput with the 2-byte acknowledgement buffer; the timed test is the free text
// "T" + minutes through Cmdtest with an empty acknowledgement. Serial: "T", "TL", "T" + minutes and
// "CT", each followed by a carriage return, in one write.
class SelfTestCommands {
public:
    // Either link may be missing (a program built without it): its commands are then skipped.
    SelfTestCommands(const MonitorState& state, UsbDevice* usb, SerialPort* serial);

    bool usbInUse() const;

    bool sendTenSecondTest();
    bool sendTillLowTest();
    // minutesText: the whole minutes in two digits as the start formed them ("05", "12").
    bool sendTimedTest(const QString& minutesText);
    bool sendCancelTest();

private:
    bool sendUsb(int command);
    bool sendSerial(const QByteArray& letters);

    const MonitorState& state_;
    UsbDevice* usb_;
    SerialPort* serial_;
};

}  // namespace lumora
