/*
 * Both calls pass straight to the serial link, held by reference, so it must outlive this sender.
 */
#include "SerialShutdownCommandSender.h"

#include "serial/SerialLink.h"

namespace lumora {

bool SerialShutdownCommandSender::canSend() const {
    return link_.canSend();
}

bool SerialShutdownCommandSender::sendShutdownCommand(const QByteArray& nineBytes) {
    return link_.sendShutdownCommand(nineBytes);
}

}  // namespace lumora
