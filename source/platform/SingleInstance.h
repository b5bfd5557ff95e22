#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QLocalSocket;
class QSocketNotifier;

namespace lumora {

// Keeps the monitor to one instance per user. The first start listens on a local socket in the
// user's runtime folder; a second start finds it there, asks it to restore its main window and
// ends. The socket is the only file either start touches: the program folder is left alone.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: the runtime folder and a name holding the user id.
    static QString socketPath();

    // True when this is the first instance: the socket now listens. A socket file left by an
    // instance that died is removed first. Also true when the socket cannot be set up at all,
    // because a UPS monitor that does not start is worse than two that do; listening() and
    // errorText() tell that case apart.
    bool tryBecomePrimary();
    bool listening() const;
    QString errorText() const { return error_; }

    // For a second start: sends the one restore request to the first instance and waits, bounded,
    // for its acknowledgement. Blocks; meant to run before any window exists.
    bool sendRestore();

Q_SIGNALS:
    // The first instance received a restore request from a second start.
    void restoreRequested();

private:
    bool anotherInstanceAnswers() const;
    bool listenOn(const QString& path);
    void stopListening();
    void acceptConnections();
    // Takes the waiting connection off the queue and closes it, when no descriptor is left to
    // serve it with.
    void dropWaitingConnection();
    void readRequest(QLocalSocket* socket);
    void forget(QLocalSocket* socket);

    // The listening socket is this program's own rather than a QLocalServer's, which stops
    // listening for good after one failed accept (at the open-file limit, say), so that the
    // next start would become a second monitor.
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // Held in reserve, so that a connection can still be taken and closed at the open-file limit.
    int spareFd_ = -1;
    bool acceptFailureTold_ = false;
    QHash<QLocalSocket*, QByteArray> received_;  // what each open connection has sent so far
    QString error_;
};

}  // namespace lumora
