#include "QtSerialPort.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "IniFile.h"

namespace lumora {

QtSerialPort::QtSerialPort(const QString& settingsFile) : settingsFile_(settingsFile) {}

QtSerialPort::~QtSerialPort() {
    close();
}

QtSerialPort::DevicePath QtSerialPort::devicePath(const QString& settingsFile, int portNumber) {
    const SerialPortResult number = checkPortNumber(portNumber);
    if (!number.ok) return {{}, number.error};
    const QString configured = ReadIni(settingsFile, QStringLiteral("Mscomm"),
                                       QStringLiteral("ComDevice%1").arg(portNumber))
                                   .trimmed();
    if (!configured.isEmpty()) return {configured, {}};
    return {QStringLiteral("/dev/ttyS%1").arg(portNumber - 1), {}};
}

QString QtSerialPort::permissionAdvice(const QString& device) {
    const QByteArray path = device.toLocal8Bit();
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES) return {};
    // The group that owns the device is the one to join; a device of root's group says nothing,
    // and serial ports belong to dialout on Debian.
    QString group = QStringLiteral("dialout");
    struct stat info = {};
    if (::stat(path.constData(), &info) == 0 && info.st_gid != 0)
        if (const struct group* owner = ::getgrgid(info.st_gid))
            group = QString::fromLocal8Bit(owner->gr_name);
    const struct passwd* me = ::getpwuid(::getuid());
    const QString user = me ? QString::fromLocal8Bit(me->pw_name) : QStringLiteral("$USER");
    return QStringLiteral(
               "You have no permission to use %1: join the group %2 (sudo adduser %3 "
               "%2), then log out and in again.")
        .arg(device, group, user);
}

SerialPortResult QtSerialPort::open(int portNumber) {
    close();
    portNumber_ = portNumber;
    const DevicePath device = devicePath(settingsFile_, portNumber);
    if (device.path.isEmpty()) return SerialPortResult::failure(device.error);

    port_.setPortName(device.path);
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString advice = permissionAdvice(device.path);
        return SerialPortResult::failure(
            QStringLiteral("Cannot open COM%1 (%2): %3")
                .arg(portNumber)
                .arg(device.path, advice.isEmpty() ? port_.errorString() : advice));
    }
    const bool lineSet = port_.setBaudRate(kBaudRate) && port_.setDataBits(QSerialPort::Data8) &&
                         port_.setParity(QSerialPort::NoParity) &&
                         port_.setStopBits(QSerialPort::OneStop) &&
                         port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!lineSet) {
        const QString why = port_.errorString();
        port_.close();
        return SerialPortResult::failure(
            QStringLiteral("Cannot set COM%1 (%2) to 2400 baud, 8 data bits, no parity, 1 stop "
                           "bit: %3")
                .arg(portNumber)
                .arg(device.path, why));
    }
    port_.setReadBufferSize(kReceiveBufferBytes);
    port_.clear(QSerialPort::AllDirections);
    port_.clearError();
    return SerialPortResult::success();
}

void QtSerialPort::close() {
    if (port_.isOpen()) port_.close();
    port_.clearError();
}

bool QtSerialPort::isOpen() const {
    return port_.isOpen();
}

SerialPortResult QtSerialPort::write(const QByteArray& bytes) {
    if (!port_.isOpen()) {
        return SerialPortResult::failure(QStringLiteral("COM%1 is not open.").arg(portNumber_));
    }
    const qint64 taken = port_.write(bytes);
    // Hand the bytes to the line now, in one piece, rather than when the event loop next runs.
    const bool flushed = taken == bytes.size() && (bytes.isEmpty() || port_.flush());
    if (!flushed || port_.error() != QSerialPort::NoError) {
        const QString why = port_.errorString();
        dropIfGone();
        port_.clearError();
        return SerialPortResult::failure(
            QStringLiteral("Cannot write to COM%1: %2").arg(portNumber_).arg(why));
    }
    return SerialPortResult::success();
}

void QtSerialPort::takeArrived() {
    if (!port_.isOpen()) return;
    // A zero wait reads what the device holds; "nothing yet" is not an error here.
    port_.waitForReadyRead(0);
    dropIfGone();
    port_.clearError();
}

void QtSerialPort::dropIfGone() {
    if (!port_.isOpen()) return;
    // An adapter that was pulled, or a far end that closed, hangs the line up; the port is then
    // useless until it is opened again.
    pollfd line{int(port_.handle()), 0, 0};
    const bool hungUp = ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL));
    if (hungUp || port_.error() == QSerialPort::ResourceError) port_.close();
}

QByteArray QtSerialPort::readAll() {
    takeArrived();
    if (!port_.isOpen()) return {};
    return port_.readAll();
}

qint64 QtSerialPort::bytesWaitingIn() {
    takeArrived();
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

qint64 QtSerialPort::bytesWaitingOut() {
    if (!port_.isOpen()) return 0;
    int queued = 0;
    if (::ioctl(int(port_.handle()), TIOCOUTQ, &queued) != 0) queued = 0;
    return port_.bytesToWrite() + queued;
}

void QtSerialPort::discardInput() {
    dropIfGone();
    if (port_.isOpen()) port_.clear(QSerialPort::Input);
    port_.clearError();
}

void QtSerialPort::discardOutput() {
    dropIfGone();
    if (port_.isOpen()) port_.clear(QSerialPort::Output);
    port_.clearError();
}

}  // namespace lumora
