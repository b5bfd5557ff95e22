#pragma once

#include <QByteArray>

namespace lumora {

// How the shutdown road hands its command to the UPS link in use. The USB link passes the bytes
// to the device library's test call; the serial link writes them up to their CR to the port in
// one write and flushes it before it returns, so the command is on the wire before the power-off
// is requested.
class UpsCommandSender {
public:
    virtual ~UpsCommandSender() = default;
    // Whether the link can take a command now (device open, port open).
    virtual bool canSend() const = 0;
    // Sends the stored command exactly as given; false when it did not go out.
    virtual bool sendShutdownCommand(const QByteArray& nineBytes) = 0;
};

}  // namespace lumora
