#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "Diagnostics.h"
#include "Timer.h"

namespace lumora {

namespace {

// The whole conversation: one request line and one answer line.
const QByteArray kRestoreRequest = QByteArrayLiteral("lumora restore\n");
const QByteArray kAcknowledgement = QByteArrayLiteral("restored\n");

// A second start gives up after these waits and ends all the same. The connection may have to
// wait for a moment in a busy first instance's queue.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kAnswerTimeoutMs = 3000;

}  // namespace

SingleInstance::SingleInstance(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

SingleInstance::~SingleInstance() {
    // None of the sockets' or their timers' signals may reach this half-destroyed object.
    for (auto it = received_.cbegin(); it != received_.cend(); ++it) {
        it.key()->disconnect(this);
        it->silence->disconnect(this);
    }
    stopListening();
}

void SingleInstance::stopListening() {
    delete notifier_;
    notifier_ = nullptr;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        QFile::remove(socketPath());
    }
    if (spareFd_ >= 0) ::close(spareFd_);
    spareFd_ = -1;
}

bool SingleInstance::listenOn(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) {
        error_ = QStringLiteral("The single-instance socket path is too long: %1").arg(path);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = QStringLiteral("The single-instance socket cannot be made: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Only this user may connect: the socket is made with no rights for anybody else.
    const mode_t previousMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(fd, kPendingConnections) != 0) {
        error_ = QStringLiteral("The single-instance socket cannot listen: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    notifier_ = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

QString SingleInstance::socketPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("lumora-%1.socket").arg(::getuid()));
}

bool SingleInstance::listening() const {
    return listenFd_ >= 0;
}

bool SingleInstance::anotherInstanceAnswers() const {
    // Somebody listens when a connection is taken, or when the queue is full (a busy first
    // instance): only a refused connection or no socket at all leaves the place free.
    const QByteArray name = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    const bool answers = result == 0 || errno == EAGAIN;
    ::close(fd);
    return answers;
}

bool SingleInstance::tryBecomePrimary() {
    if (listening()) return true;
    // This start runs on without the socket: a second start will not find it.
    const auto unreachable = [this](const QString& why) {
        error_ = why;
        qCWarning(lcApp) << why << "- a second start will not find this one";
        return true;
    };
    const QString path = socketPath();
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return unreachable(QStringLiteral("No runtime folder for the single-instance socket"));

    // Two starts at the same moment must not both find the socket stale and take it from each
    // other; the lock makes the look-remove-listen steps one at a time. QLockFile clears a lock
    // whose owner has died.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kAnswerTimeoutMs))
        return unreachable(QStringLiteral("The single-instance lock cannot be taken"));

    if (anotherInstanceAnswers()) return false;

    // Nobody listens: whatever lies at the path was left by an instance that ended without
    // cleaning up. (The probe and the lock above are what keep a live first instance safe.)
    QFile::remove(path);
    if (!listenOn(path)) return unreachable(error_);
    error_.clear();
    return true;
}

void SingleInstance::dropWaitingConnection() {
    if (spareFd_ >= 0) ::close(spareFd_);
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) ::close(fd);
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void SingleInstance::acceptConnections() {
    for (;;) {
        if (received_.size() >= kConnectionsRead) {
            // The rest wait in the queue, and a full queue turns the next ones away.
            notifier_->setEnabled(false);
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            // Out of descriptors (or another failure of this one connection): drop the
            // connection and keep listening, so the next start still finds this instance.
            if (!acceptFailureTold_) {
                acceptFailureTold_ = true;
                qCWarning(lcApp).noquote()
                    << "A start that asked for this monitor's window was dropped:"
                    << QString::fromLocal8Bit(std::strerror(error));
            }
            dropWaitingConnection();
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(qintptr(fd))) {
            ::close(fd);
            delete socket;
            continue;
        }
        // Each connection is served as its data comes, never waited for: a client that connects
        // and says nothing holds up neither the window nor the next second start, and is dropped
        // when its time is up.
        auto* silence = new Timer(clock_, kSilenceMs, socket);
        connect(silence, &Timer::timeout, this, [this, socket] { forget(socket); });
        silence->start();
        received_.insert(socket, {{}, silence});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        // Data may have come with the connection.
        if (socket->bytesAvailable() > 0) readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    if (!received_.contains(socket)) return;
    QByteArray& received = received_[socket].received;
    // Read no more than one byte past the request: anything longer is not the request anyway.
    received += socket->read(kRestoreRequest.size() + 1 - received.size());
    if (!kRestoreRequest.startsWith(received)) {
        forget(socket);
        return;
    }
    if (received.size() < kRestoreRequest.size()) return;  // wait for the rest

    received_[socket].silence->stop();
    received_.remove(socket);
    resumeAccepting();
    socket->disconnect(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(kAcknowledgement);
    socket->disconnectFromServer();  // closes once the acknowledgement is out
    if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
    Q_EMIT restoreRequested();
}

void SingleInstance::forget(QLocalSocket* socket) {
    if (!received_.contains(socket)) return;
    received_[socket].silence->stop();
    received_.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    resumeAccepting();
}

void SingleInstance::resumeAccepting() {
    if (notifier_ && !notifier_->isEnabled() && received_.size() < kConnectionsRead)
        notifier_->setEnabled(true);
}

bool SingleInstance::sendRestore() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const auto notAsked = [this, &socket] {
        error_ = socket.errorString();
        qCWarning(lcApp) << "the running Lumora was not asked to show its window:" << error_;
        return false;
    };
    if (!socket.waitForConnected(kConnectTimeoutMs)) return notAsked();
    socket.write(kRestoreRequest);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return notAsked();
    const QDeadlineTimer deadline(kAnswerTimeoutMs);
    QByteArray answer;
    while (answer.size() < kAcknowledgement.size() && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        answer += socket.read(kAcknowledgement.size() - answer.size());
    }
    socket.abort();
    if (answer != kAcknowledgement) {
        error_ = QStringLiteral("The running instance did not acknowledge the restore request");
        qCWarning(lcApp) << error_;
        return false;
    }
    return true;
}

}  // namespace lumora
