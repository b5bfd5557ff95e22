#include "QtSerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "IniFile.h"

namespace lumora {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// 2400 baud, 8 data bits, no parity, 1 stop bit, no flow control, bytes passed unchanged, and a
// read that returns at once with what is there.
bool setLine(int fd) {
    termios line{};
    if (::tcgetattr(fd, &line) != 0) return false;
    ::cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (::cfsetispeed(&line, B2400) != 0 || ::cfsetospeed(&line, B2400) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &line) == 0;
}

}  // namespace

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
    const auto failure = [&](const QString& why) {
        return SerialPortResult::failure(
            QStringLiteral("Cannot open COM%1 (%2): %3").arg(portNumber).arg(device.path, why));
    };

    const int fd = ::open(QFile::encodeName(device.path).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const QString advice = permissionAdvice(device.path);
        return failure(advice.isEmpty() ? systemError(error) : advice);
    }
    // One program at a time on the line: a second reader would take the UPS's replies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error == EWOULDBLOCK ? QStringLiteral("another program is using it")
                                            : systemError(error));
    }
    if (::ioctl(fd, TIOCEXCL) != 0 || !setLine(fd)) {
        const int error = errno;
        ::close(fd);
        return SerialPortResult::failure(
            QStringLiteral("Cannot set COM%1 (%2) to 2400 baud, 8 data bits, no parity, 1 stop "
                           "bit: %3")
                .arg(portNumber)
                .arg(device.path, systemError(error)));
    }
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    return SerialPortResult::success();
}

void QtSerialPort::close() {
    if (fd_ < 0) return;
    // The exclusive mode belongs to the device, not to this descriptor: give it back.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

bool QtSerialPort::isOpen() const {
    return fd_ >= 0;
}

SerialPortResult QtSerialPort::write(const QByteArray& bytes) {
    dropIfGone();
    if (fd_ < 0) {
        return SerialPortResult::failure(QStringLiteral("COM%1 is not open.").arg(portNumber_));
    }
    // All bytes go to the driver now, in one piece, rather than when the event loop next runs.
    const QDeadlineTimer deadline(kWriteTimeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        const int error = n < 0 ? errno : EIO;
        if (error == EINTR) continue;
        if (error == EAGAIN && !deadline.hasExpired()) {
            pollfd room{fd_, POLLOUT, 0};
            ::poll(&room, 1, int(qMax<qint64>(1, deadline.remainingTime())));
            continue;
        }
        const QString why = error == EAGAIN ? QStringLiteral("the line does not take the bytes")
                                            : systemError(error);
        dropIfGone();
        return SerialPortResult::failure(
            QStringLiteral("Cannot write to COM%1: %2").arg(portNumber_).arg(why));
    }
    return SerialPortResult::success();
}

void QtSerialPort::dropIfGone() {
    if (fd_ < 0) return;
    // An adapter that was pulled, or a far end that closed, hangs the line up.
    pollfd line{fd_, 0, 0};
    const bool hungUp = ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL));
    if (hungUp) close();
}

QByteArray QtSerialPort::readAll() {
    dropIfGone();
    QByteArray received;
    while (fd_ >= 0 && received.size() < kReceiveBufferBytes) {
        char chunk[256];
        const size_t room =
            size_t(qMin<qint64>(sizeof chunk, kReceiveBufferBytes - received.size()));
        const ssize_t n = ::read(fd_, chunk, room);
        if (n > 0) {
            received.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) close();  // EIO: the device has gone
        break;
    }
    return received;
}

qint64 QtSerialPort::bytesWaitingIn() {
    dropIfGone();
    int waiting = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

qint64 QtSerialPort::bytesWaitingOut() {
    int queued = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &queued) != 0) return 0;
    return queued;
}

void QtSerialPort::discardInput() {
    dropIfGone();
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void QtSerialPort::discardOutput() {
    dropIfGone();
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
}

bool QtSerialPort::drain(qint64 timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // write() hands every byte to the driver; wait until the driver has put them on the line.
    // At 2400 baud a byte takes about 4.2 ms, so sleep for about what is still queued.
    for (;;) {
        dropIfGone();
        if (fd_ < 0) return false;
        const qint64 queued = bytesWaitingOut();
        if (queued == 0) return true;
        if (deadline.hasExpired()) return false;
        const qint64 wait = std::clamp<qint64>(queued * 5, 2, deadline.remainingTime());
        QThread::msleep(static_cast<unsigned long>(wait));
    }
}

}  // namespace lumora
