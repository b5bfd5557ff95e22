/*
 * Serves the UPS model over a pseudo-terminal whose slave end a client opens as its serial port.
 * Once open() has succeeded, the notifier calls readAvailable(), which gathers bytes in pending_
 * and cuts them into commands at each carriage return. handleCommand() asks the model for an
 * answer, and send() writes it back at once or after the fault delay.
 */
#include "PtyEndpoint.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CommandLog.h"
#include "EscapedBytes.h"
#include "UpsModel.h"

namespace lumora::sim {

namespace {
// Bytes without a carriage return are kept only up to the size of the UPS's receive buffer.
constexpr qsizetype kMaxPending = 1024;
constexpr int kRetryMs = 50;
}  // namespace

PtyEndpoint::PtyEndpoint(UpsModel& ups, CommandLog& log, QObject* parent)
    : QObject(parent), ups_(ups), log_(log) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (notifier_) notifier_->setEnabled(true);
    });
}

PtyEndpoint::~PtyEndpoint() {
    if (master_ >= 0) ::close(master_);
}

bool PtyEndpoint::open(QString* error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char* name = ::ptsname(master_);
    if (!name) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);

    // Raw mode keeps the terminal from echoing replies back as input and from turning their \r
    // into \n.
    termios tio{};
    if (::tcgetattr(master_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B2400);
        ::cfsetospeed(&tio, B2400);
        tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        ::tcsetattr(master_, TCSANOW, &tio);
    }
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PtyEndpoint::readAvailable);
    return true;
}

void PtyEndpoint::readAvailable() {
    char buffer[512];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && errno == EAGAIN) return;
        // EIO: the slave end is closed. Stop listening until someone may have opened it.
        notifier_->setEnabled(false);
        // A master whose slave is closed keeps reporting itself ready, so a live notifier would
        // fire without pause; the next read after the timer shows whether a client has come.
        retry_.start();
        return;
    }
    const QByteArray chunk(buffer, n);
    log_.write("serial-in " + escapedBytes(chunk));
    pending_ += chunk;
    qsizetype end;
    // A read may end inside a command or hold several: "S2\rT" handles "S2" and keeps "T" for the
    // next read.
    while ((end = pending_.indexOf('\r')) >= 0) {
        const QByteArray text = pending_.first(end);
        pending_.remove(0, end + 1);
        handleCommand(text);
    }
    if (pending_.size() > kMaxPending) pending_ = pending_.right(kMaxPending);
}

void PtyEndpoint::handleCommand(const QByteArray& text) {
    const UpsCommand command = parseCommandText(text);
    log_.write(QByteArray("serial-command ") + commandName(command.kind) + ' ' +
               escapedBytes(text.trimmed()));
    const auto reply = ups_.answer(command, Link::Serial);
    if (!reply) return;
    const int delay = ups_.faults().delayMs;
    if (delay > 0) {
        // The lambda owns a copy of the bytes, since the reply is gone by then; with this as
        // context, no send runs after the endpoint's end.
        QTimer::singleShot(delay, this, [this, bytes = *reply] { send(bytes); });
    } else {
        send(*reply);
    }
}

void PtyEndpoint::send(const QByteArray& reply) {
    log_.write("serial-out " + escapedBytes(reply));
    qsizetype written = 0;
    // A reply is at most a few dozen bytes; the pty takes it at once unless nobody reads.
    while (written < reply.size()) {
        const ssize_t n = ::write(master_, reply.constData() + written, reply.size() - written);
        if (n <= 0) {
            // The master does not block, so a full pty fails the write; only the unwritten rest is
            // logged as lost.
            log_.write("serial-lost " + escapedBytes(reply.sliced(written)));
            return;
        }
        written += n;
    }
}

}  // namespace lumora::sim
