#include "SingleInstance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include "Diagnostics.h"

namespace lumora {

namespace {

// The whole conversation: one request line and one answer line.
const QByteArray kRestoreRequest = QByteArrayLiteral("lumora restore\n");
const QByteArray kAcknowledgement = QByteArrayLiteral("restored\n");

// A second start gives up after these waits and ends all the same.
constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 3000;

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    // The sockets go with the server; none of their signals may reach this half-destroyed object.
    for (auto it = received_.keyBegin(); it != received_.keyEnd(); ++it) (*it)->disconnect(this);
}

QString SingleInstance::socketPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("lumora-%1.socket").arg(::getuid()));
}

bool SingleInstance::listening() const {
    return server_ != nullptr && server_->isListening();
}

bool SingleInstance::anotherInstanceAnswers() const {
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    const bool answers = probe.waitForConnected(kConnectTimeoutMs);
    probe.abort();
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
    // cleaning up. (listen() with access options puts its socket in place by renaming, which
    // would replace even a live instance's socket: the probe and the lock above are what keep
    // the first instance safe.)
    QLocalServer::removeServer(path);
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    }
    if (!server_->listen(path)) {
        return unreachable(QStringLiteral("The single-instance socket cannot listen: %1")
                               .arg(server_->errorString()));
    }
    error_.clear();
    return true;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each connection is served as its data comes, never waited for: a client that connects
        // and says nothing holds up neither the window nor the next second start.
        received_.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        // Data may have come with the connection.
        if (socket->bytesAvailable() > 0) readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    if (!received_.contains(socket)) return;
    QByteArray& received = received_[socket];
    // Read no more than one byte past the request: anything longer is not the request anyway.
    received += socket->read(kRestoreRequest.size() + 1 - received.size());
    if (!kRestoreRequest.startsWith(received)) {
        forget(socket);
        return;
    }
    if (received.size() < kRestoreRequest.size()) return;  // wait for the rest

    received_.remove(socket);
    socket->disconnect(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(kAcknowledgement);
    socket->disconnectFromServer();  // closes once the acknowledgement is out
    if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
    Q_EMIT restoreRequested();
}

void SingleInstance::forget(QLocalSocket* socket) {
    if (!received_.contains(socket)) return;
    received_.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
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
