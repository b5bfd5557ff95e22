#pragma once

#include <QSet>
#include <QStringList>

#include "UpsModel.h"
#include "UsbLibrary.h"
#include "UsbSession.h"

namespace lumora {
class Clock;
}

namespace lumora::test {

// The USB device in process, for window tests on the virtual clock: the same simulated UPS that
// ups-sim plays, behind the UsbDevice interface, reading the monitor's command texts as
// liborv.so does. Tests set its state directly or with ups-sim's script lines, and read back
// every call it received.
class FakeUsbDevice : public UsbDevice {
public:
    explicit FakeUsbDevice(const Clock& clock);

    sim::UpsModel& ups() { return ups_; }
    sim::UpsState& state() { return ups_.state(); }
    // Applies one ups-sim script line ("utility fail", "answer off", ...); false when refused.
    bool script(const QString& line);

    // One line per call, for instance "HidHandle 2 -> 0", "CmdOutput 2 ack \"I1\"",
    // "CmdInput -> \"(230.0 ...\"", "Cmdtest \"SK02R9999\"", "CloseHandleDevice".
    QStringList calls;
    // The free texts of Cmdtest, byte for byte as the monitor gave them.
    QList<QByteArray> texts;
    // A call whose name is here fails as if the library lacked that function.
    QSet<QString> missingFunctions;
    // Every call fails as if the library file were missing.
    bool libraryMissing = false;

    UsbCallResult hidHandle(qint32 kind) override;
    UsbCallResult cmdOutput(qint32 command, QByteArray& commandAck) override;
    UsbCallResult cmdInput(QByteArray& deviceReply, QByteArray& deviceResult) override;
    UsbCallResult cmdtest(const QByteArray& text, QByteArray& acknowledgement) override;
    UsbCallResult closeHandleDevice() override;
    using UsbDevice::cmdOutput;

private:
    // The failure of a call that cannot be made, or nothing when it can.
    std::optional<UsbCallResult> unavailable(const QString& name);

    sim::UpsModel ups_;
    sim::UsbSession session_;
};

}  // namespace lumora::test
