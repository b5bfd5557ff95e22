/*
 * Turns each self-test request into one USB library call or one serial write, chosen by the link
 * in use at that moment, and returns whether it went through.
 */
#include "SelfTestCommands.h"

#include "MonitorState.h"
#include "SerialPort.h"
#include "UsbLibrary.h"

namespace lumora {

SelfTestCommands::SelfTestCommands(const MonitorState& state, UsbDevice* usb, SerialPort* serial)
    : state_(state), usb_(usb), serial_(serial) {}

bool SelfTestCommands::usbInUse() const {
    return state_.isUsb();
}

bool SelfTestCommands::sendTenSecondTest() {
    return usbInUse() ? sendUsb(int(UsbCommand::SelfTest10s)) : sendSerial("T");
}

bool SelfTestCommands::sendTillLowTest() {
    return usbInUse() ? sendUsb(int(UsbCommand::SelfTestTillLow)) : sendSerial("TL");
}

bool SelfTestCommands::sendTimedTest(const QString& minutesText) {
    // The digits go out unchecked, so the caller must have bounded and padded them: "05" becomes
    // "T05".
    const QByteArray command = "T" + minutesText.toLatin1();
    if (!usbInUse()) return sendSerial(command);
    if (!usb_) return false;
    // The library may write an acknowledgement; nothing reads it.
    QByteArray acknowledgement;
    return usb_->cmdtest(command, acknowledgement).ok;
}

bool SelfTestCommands::sendCancelTest() {
    return usbInUse() ? sendUsb(int(UsbCommand::CancelSelfTest)) : sendSerial("CT");
}

bool SelfTestCommands::sendUsb(int command) {
    if (!usb_) return false;
    QByteArray commandAck(kCommandAckSize, ' ');
    return usb_->cmdOutput(qint32(command), commandAck).ok;
}

bool SelfTestCommands::sendSerial(const QByteArray& letters) {
    // The null test must come first, since a program without the serial link has no port to ask.
    if (!serial_ || !serial_->isOpen()) return false;
    // Joining the carriage return first keeps command and terminator in one write: "TL" leaves as
    // three bytes.
    return serial_->write(letters + '\r').ok;
}

}  // namespace lumora
