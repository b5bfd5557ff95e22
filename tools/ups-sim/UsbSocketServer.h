#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <map>
#include <memory>

class QLocalSocket;

namespace lumora {
class Clock;
}

namespace lumora::sim {

class CommandLog;
class UpsModel;
class UsbSession;

// The UPS's USB side as the simulator build of liborv.so reaches it: one Unix socket, each
// connection one user of the device, frames as orv/OrvWire.h describes.
class UsbSocketServer : public QObject {
    Q_OBJECT

public:
    UsbSocketServer(UpsModel& ups, const Clock& clock, CommandLog& log, QObject* parent = nullptr);
    ~UsbSocketServer() override;

    bool listen(const QString& path, QString* error);

private:
    struct Connection;
    void accept();
    void readFrom(QLocalSocket* socket);
    QByteArray handle(Connection& connection, char code, const QByteArray& payload);

    UpsModel& ups_;
    const Clock& clock_;
    CommandLog& log_;
    QLocalServer server_;
    std::map<QLocalSocket*, std::unique_ptr<Connection>> connections_;
};

}  // namespace lumora::sim
