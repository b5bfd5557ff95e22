#pragma once

#include <QByteArray>
#include <optional>

#include "UpsModel.h"

namespace lumora::sim {

// One user of the UPS's USB device: what the five library calls do to the simulated UPS. The
// reply to a command waits here until it is fetched; with a reply delay it only becomes
// available that many milliseconds after the command.
class UsbSession {
public:
    UsbSession(UpsModel& model, const Clock& clock);

    // HidHandle: true when the UPS is a device of that kind.
    bool open(int kind);
    bool isOpen() const { return open_; }
    // CmdOutput: the acknowledgement to write (empty: write nothing).
    QByteArray output(int number);
    // CmdInput: the reply to the last command, when one is there.
    std::optional<QByteArray> input() const;
    // Cmdtest: a free-text command; nothing comes back.
    void text(QByteArrayView command);
    // CloseHandleDevice.
    void close();

private:
    UpsModel& model_;
    const Clock& clock_;
    bool open_ = false;
    std::optional<QByteArray> reply_;
    qint64 replyReadyAt_ = 0;
};

}  // namespace lumora::sim
