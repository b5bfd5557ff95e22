#pragma once

#include <QSerialPort>

#include "SerialPort.h"

namespace lumora {

// The UPS port on a real serial device. COM1 to COM4 are the devices named by
// [Mscomm] ComDevice1 to ComDevice4 of the settings file, /dev/ttyS0 to /dev/ttyS3 when a key is
// missing or empty. The line settings are set on every open rather than trusted from the device.
class QtSerialPort : public SerialPort {
public:
    static constexpr qint32 kBaudRate = 2400;
    static constexpr qint64 kReceiveBufferBytes = 1024;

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
    // Pulls in what the device has received without waiting for the event loop.
    void takeArrived();
    void dropIfGone();

    QString settingsFile_;
    QSerialPort port_;
    int portNumber_ = 0;
};

}  // namespace lumora
