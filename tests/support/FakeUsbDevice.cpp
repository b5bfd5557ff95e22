/*
 * Answers the USB library's calls from a simulated UPS in the same process. Each call first checks
 * whether the test made it unavailable, and then fails without being logged. Otherwise it goes to
 * the session, which works on the same UPS model that script lines change, and adds a line to the
 * call log. In a result, the first field tells whether the call could be made and the last what
 * the function returned.
 */
#include "FakeUsbDevice.h"

#include "EscapedBytes.h"
#include "Q1CommandText.h"
#include "ScriptCommand.h"

namespace lumora::test {

FakeUsbDevice::FakeUsbDevice(const Clock& clock) : ups_(clock), session_(ups_, clock) {}

bool FakeUsbDevice::script(const QString& line) {
    return sim::runScriptLine(ups_, line).ok;
}

std::optional<UsbCallResult> FakeUsbDevice::unavailable(const QString& name) {
    // Checked first, so a missing library is reported even when the function is listed as missing
    // too.
    if (libraryMissing)
        return UsbCallResult{false, QStringLiteral("The USB library could not be loaded"), 0};
    if (missingFunctions.contains(name))
        return UsbCallResult{false, QStringLiteral("The USB library has no function %1").arg(name),
                             0};
    return std::nullopt;
}

UsbCallResult FakeUsbDevice::hidHandle(qint32 kind) {
    if (auto failure = unavailable(QStringLiteral("HidHandle"))) return *failure;
    const bool opened = session_.open(kind);
    calls << QStringLiteral("HidHandle %1 -> %2").arg(kind).arg(opened ? 1 : 0);
    // A refused open is still a call that was made: it succeeds with the value 0.
    return {true, {}, opened ? 1 : 0};
}

UsbCallResult FakeUsbDevice::cmdOutput(qint32 command, QByteArray& commandAck) {
    if (auto failure = unavailable(QStringLiteral("CmdOutput"))) return *failure;
    fitExchangeBuffer(commandAck, kCommandAckSize);
    const QByteArray ack = session_.output(command);
    // Overwrites only the front of the buffer: a two-byte acknowledgement changes bytes 0 and 1,
    // and the length stays. A longer one is cut to the buffer's size.
    commandAck.replace(0, std::min(ack.size(), kCommandAckSize), ack.left(kCommandAckSize));
    calls << QStringLiteral("CmdOutput %1 ack %2")
                 .arg(command)
                 .arg(QString::fromLatin1(sim::escapedBytes(ack)));
    return {true, {}, 1};
}

UsbCallResult FakeUsbDevice::cmdInput(QByteArray& deviceReply, QByteArray& deviceResult) {
    if (auto failure = unavailable(QStringLiteral("CmdInput"))) return *failure;
    fitExchangeBuffer(deviceReply, kDeviceReplySize);
    fitExchangeBuffer(deviceResult, kDeviceResultSize);
    const auto reply = session_.input();
    if (reply) {
        // Assigning a short reply shrinks the buffer, so it is fitted again. Without a reply no
        // device bytes are copied, and the result text and the value 0 tell the caller.
        deviceReply = reply->left(kDeviceReplySize);
        fitExchangeBuffer(deviceReply, kDeviceReplySize);
    }
    deviceResult = reply ? "sucess" : "failed";
    calls << QStringLiteral("CmdInput -> %1")
                 .arg(reply ? QString::fromLatin1(sim::escapedBytes(*reply))
                            : QStringLiteral("none"));
    return {true, {}, reply ? 1 : 0};
}

UsbCallResult FakeUsbDevice::cmdtest(const QByteArray& text, QByteArray& acknowledgement) {
    if (auto failure = unavailable(QStringLiteral("Cmdtest"))) return *failure;
    fitExchangeBuffer(acknowledgement, std::min(acknowledgement.size(), kCommandAckSize));
    // What liborv.so sends the UPS for the monitor's text.
    const orv::UpsCommandText command =
        orv::q1CommandText(std::string_view(text.constData(), std::size_t(text.size())));
    // The UPS gets the translated command, while the two records keep the monitor's own text.
    session_.text(QByteArray::fromStdString(command.bytes));
    texts << text;
    calls << QStringLiteral("Cmdtest %1").arg(QString::fromLatin1(sim::escapedBytes(text)));
    return {true, {}, 1};
}

UsbCallResult FakeUsbDevice::closeHandleDevice() {
    if (auto failure = unavailable(QStringLiteral("CloseHandleDevice"))) return *failure;
    session_.close();
    calls << QStringLiteral("CloseHandleDevice");
    return {true, {}, 1};
}

}  // namespace lumora::test
