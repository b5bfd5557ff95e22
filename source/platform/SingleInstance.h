#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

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
    void acceptConnections();
    void readRequest(QLocalSocket* socket);
    void forget(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> received_;  // what each open connection has sent so far
    QString error_;
};

}  // namespace lumora
