#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QLocalSocket;
class QSocketNotifier;

namespace lumora {

class Clock;
class Timer;

// Keeps the monitor to one instance per user. The first start listens on a local socket in the
// user's runtime folder; a second start finds it there, asks it to restore its main window and
// ends. The socket is the only file either start touches: the program folder is left alone.
//
// Nothing that connects can cost the first instance more than a few descriptors: it keeps at most
// kPendingConnections connections waiting and reads at most kConnectionsRead at once, and a
// connection that has not sent the whole request kSilenceMs after it was taken is dropped.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr int kPendingConnections = 4;
    static constexpr int kConnectionsRead = 8;
    static constexpr qint64 kSilenceMs = 1000;

    // clock: times the silence of the connections the first instance reads.
    explicit SingleInstance(Clock& clock, QObject* parent = nullptr);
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

    // The connections taken and not yet answered or dropped.
    int connectionsBeingRead() const { return int(received_.size()); }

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
    // Takes connections again once fewer than kConnectionsRead are being read.
    void resumeAccepting();

    // The listening socket is this program's own rather than a QLocalServer's, which stops
    // listening for good after one failed accept (at the open-file limit, say), so that the
    // next start would become a second monitor.
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // Held in reserve, so that a connection can still be taken and closed at the open-file limit.
    int spareFd_ = -1;
    bool acceptFailureTold_ = false;
    Clock& clock_;
    // Each connection being read: what it has sent so far, and the time it has left to finish.
    struct Reading {
        QByteArray received;
        Timer* silence = nullptr;
    };
    QHash<QLocalSocket*, Reading> received_;
    QString error_;
};

}  // namespace lumora
