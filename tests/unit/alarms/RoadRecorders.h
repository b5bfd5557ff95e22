#pragma once

#include <QByteArrayList>
#include <functional>

#include "PowerControl.h"
#include "UpsCommandSender.h"

namespace lumora::test {

// A power control that remembers every power-off request and refuses the first `refusals`.
class RecordingPowerControl : public PowerControl {
public:
    PowerResult canPowerOff() override { return {true, {}}; }
    PowerResult powerOff() override {
        ++requests;
        if (refusals > 0) {
            --refusals;
            return {false, QStringLiteral("Access denied")};
        }
        return {true, {}};
    }
    int requests = 0;
    int refusals = 0;
};

// A link that records the commands it was given. onSend runs as a command goes out, so a test
// can look at the world at that moment.
class RecordingCommandSender : public UpsCommandSender {
public:
    bool canSend() const override { return linkUp; }
    bool sendShutdownCommand(const QByteArray& nineBytes) override {
        if (onSend) onSend();
        sent << nineBytes;
        return true;
    }
    bool linkUp = true;
    QByteArrayList sent;
    std::function<void()> onSend;
};

}  // namespace lumora::test
