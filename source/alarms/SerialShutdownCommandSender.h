#pragma once

#include "UpsCommandSender.h"

namespace lumora {

class SerialLink;

// Hands the shutdown command to the serial link, which writes it up to its CR in one write and
// flushes it to the line before it returns.
class SerialShutdownCommandSender : public UpsCommandSender {
public:
    explicit SerialShutdownCommandSender(SerialLink& link) : link_(link) {}
    bool canSend() const override;
    bool sendShutdownCommand(const QByteArray& nineBytes) override;

private:
    SerialLink& link_;
};

}  // namespace lumora
