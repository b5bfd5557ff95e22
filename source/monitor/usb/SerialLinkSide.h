#pragma once

#include "RecordStores.h"
#include "UpsLinks.h"

namespace lumora {

// What the USB link needs of the serial link when it hands over to it, and what start-up and
// the exit paths need of it.
class SerialLinkSide {
public:
    virtual ~SerialLinkSide() = default;
    // Opens COM comPort (1..4) unless it is open, and starts the serial link chain.
    virtual LinkStartResult startSerial(int comPort) = 0;
    virtual void closeSerialPortIfOpen() = 0;
    // The serial link-loss reset, which runs before the USB panel reset when the link changes.
    virtual void disconnectR232() = 0;
    virtual void stopSerialTimers() = 0;
    // The values of a periodic history sample while the serial link is in use.
    virtual HistoryValues historyValues() = 0;
};

// Until the serial chain is built in: the port cannot be opened and nothing runs.
class NoSerialLink : public SerialLinkSide {
public:
    LinkStartResult startSerial(int) override {
        return {false, QStringLiteral("serial link not available yet")};
    }
    void closeSerialPortIfOpen() override {}
    void disconnectR232() override {}
    void stopSerialTimers() override {}
    HistoryValues historyValues() override { return HistoryValues::notAvailable(); }
};

}  // namespace lumora
