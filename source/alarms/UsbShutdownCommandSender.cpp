/*
 * Hands the shutdown command to the USB device's test call; sending does not check the link
 * itself, so canSend() has to be asked first.
 */
#include "UsbShutdownCommandSender.h"

#include "UsbLibrary.h"
#include "UsbStatus.h"

namespace lumora {

UsbShutdownCommandSender::UsbShutdownCommandSender(UsbDevice& device, UsbStatus& status)
    : device_(device), status_(status) {}

bool UsbShutdownCommandSender::canSend() const {
    return status_.upsConnected;
}

bool UsbShutdownCommandSender::sendShutdownCommand(const QByteArray& nineBytes) {
    return device_.cmdtest(nineBytes, status_.commandAck).ok;
}

}  // namespace lumora
