#pragma once

#include "SerialPort.h"

namespace lumora {

// The UPS port on a real serial device. COM1 to COM4 are the devices named by
// [Mscomm] ComDevice1 to ComDevice4 of the settings file, /dev/ttyS0 to /dev/ttyS3 when a key is
// missing or empty. The line settings are set on every open rather than trusted from the device.
//
// The device is opened and driven through its own descriptor. Exclusive use is taken on the
// device itself (TIOCEXCL and an flock on the descriptor), never through a lock file in the
// shared lock folder: a file that any local user can put there would otherwise keep the monitor
// from its UPS. Nothing is read behind the program's back either: reception is polled, so a
// device that goes away costs nothing until the next read finds it gone.
class QtSerialPort : public SerialPort {
public:
    static constexpr int kBaudRate = 2400;
    static constexpr qint64 kReceiveBufferBytes = 1024;
    // How long a write may wait for room in the driver's queue before it counts as failed.
    static constexpr int kWriteTimeoutMs = 2000;

    // settingsFile: the path of UpsConfigure.ini, read on every open.
    explicit QtSerialPort(const QString& settingsFile);
    ~QtSerialPort() override;

    SerialPortResult open(int portNumber) override;
    void close() override;
    bool isOpen() const override;
    int portNumber() const override { return portNumber_; }

    SerialPortResult write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    qint64 bytesWaitingIn() override;
    qint64 bytesWaitingOut() override;
    void discardInput() override;
    void discardOutput() override;
    bool drain(qint64 timeoutMs) override;

    // The device path of a port number, or why there is none.
    struct DevicePath {
        QString path;
        QString error;
    };
    static DevicePath devicePath(const QString& settingsFile, int portNumber);

    // Empty when this user may read and write the device (or it is not there); otherwise what
    // to do about it, naming the group that owns serial ports ("dialout" on Debian).
    static QString permissionAdvice(const QString& device);

private:
    // Closes a device that was pulled or whose far end hung up; it is useless until reopened.
    void dropIfGone();

    QString settingsFile_;
    int fd_ = -1;
    int portNumber_ = 0;
};

}  // namespace lumora
