/*
 * Accepts local socket clients and gives each its own session and receive buffer, while all of
 * them act on the same UPS model and command log. Incoming bytes collect in the connection's
 * buffer and are cut into frames there; each complete frame is run against the session and
 * answered with one frame, in order of arrival. The work is driven by Qt signals, so clients are
 * served only while an event loop runs.
 */
#include "UsbSocketServer.h"

#include <QLocalSocket>
#include <string_view>

#include "CommandLog.h"
#include "EscapedBytes.h"
#include "OrvWire.h"
#include "UsbSession.h"

namespace lumora::sim {

namespace wire = orv::wire;

struct UsbSocketServer::Connection {
    Connection(UpsModel& ups, const Clock& clock) : session(ups, clock) {}
    UsbSession session;
    QByteArray buffer;
};

namespace {

QByteArray answerFrame(char code, const QByteArray& payload = {}) {
    const std::string frame =
        wire::encodeFrame(code, std::string_view(payload.constData(), payload.size()));
    return QByteArray(frame.data(), static_cast<qsizetype>(frame.size()));
}

// Gives -1 for a payload that is not a number: "2" becomes 2, while "x" or an empty payload
// becomes -1, which the callers pass on and log like any other number.
int decimal(const QByteArray& payload) {
    bool ok = false;
    const int value = payload.toInt(&ok);
    return ok ? value : -1;
}

}  // namespace

UsbSocketServer::UsbSocketServer(UpsModel& ups, const Clock& clock, CommandLog& log,
                                 QObject* parent)
    : QObject(parent), ups_(ups), clock_(clock), log_(log) {
    connect(&server_, &QLocalServer::newConnection, this, &UsbSocketServer::accept);
}

UsbSocketServer::~UsbSocketServer() {
    // The sockets are children of the server; drop the sessions before they go.
    connections_.clear();
    server_.close();
}

bool UsbSocketServer::listen(const QString& path, QString* error) {
    // A socket file left by an earlier run that ended without cleaning up would block the name.
    QLocalServer::removeServer(path);
    // Has to come before listen(), which applies the option when it creates the socket; only the
    // user running the simulator can then connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) {
        *error = server_.errorString();
        return false;
    }
    return true;
}

void UsbSocketServer::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connections_[socket] = std::make_unique<Connection>(ups_, clock_);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            connections_.erase(socket);
            // This runs inside a signal of the socket itself, so the object may only be deleted
            // once control is back in the event loop.
            socket->deleteLater();
        });
    }
}

void UsbSocketServer::readFrom(QLocalSocket* socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end()) return;
    Connection& connection = *found->second;
    connection.buffer += socket->readAll();
    // One read may bring part of a frame or several frames. Complete ones are answered in turn,
    // and an unfinished rest stays in the buffer for the next readyRead.
    for (;;) {
        wire::Frame frame;
        std::size_t used = 0;
        const auto status = wire::decodeFrame(
            std::string_view(connection.buffer.constData(), connection.buffer.size()), frame, used);
        if (status == wire::DecodeStatus::Incomplete) return;
        if (status == wire::DecodeStatus::Malformed) {
            log_.write("usb-malformed-frame");
            // abort() can emit disconnected at once, which erases the map entry and leaves the
            // connection reference dangling, so nothing may use it after this call.
            socket->abort();
            return;
        }
        connection.buffer.remove(0, static_cast<qsizetype>(used));
        const QByteArray payload(frame.payload.data(),
                                 static_cast<qsizetype>(frame.payload.size()));
        socket->write(handle(connection, frame.code, payload));
    }
}

QByteArray UsbSocketServer::handle(Connection& connection, char code, const QByteArray& payload) {
    UsbSession& session = connection.session;
    switch (code) {
        case wire::kOpen: {
            const int kind = decimal(payload);
            const bool opened = session.open(kind);
            log_.write(QByteArray("usb HidHandle ") + QByteArray::number(kind) + " -> " +
                       (opened ? "1" : "0"));
            return answerFrame(opened ? wire::kDone : wire::kNothing);
        }
        case wire::kOutput: {
            const int number = decimal(payload);
            const QByteArray ack = session.output(number);
            log_.write(QByteArray("usb CmdOutput ") + QByteArray::number(number) + ' ' +
                       commandName(commandForUsbNumber(number).kind) + " ack " + escapedBytes(ack));
            // An empty acknowledgement still goes out as kDone, just without payload, for example
            // when number 5 arrives while no device is open.
            return answerFrame(wire::kDone, ack);
        }
        case wire::kInput: {
            const auto reply = session.input();
            log_.write("usb CmdInput -> " + (reply ? escapedBytes(*reply) : QByteArray("none")));
            return reply ? answerFrame(wire::kDone, *reply) : answerFrame(wire::kNothing);
        }
        case wire::kText: {
            // Parsed here just to log the command's name; session.text() parses the payload again,
            // and ignores it when no device is open, although the client gets kDone either way.
            const UpsCommand command = parseCommandText(payload);
            log_.write(QByteArray("usb Cmdtest ") + escapedBytes(payload) + ' ' +
                       commandName(command.kind));
            session.text(payload);
            return answerFrame(wire::kDone);
        }
        case wire::kClose:
            session.close();
            log_.write("usb CloseHandleDevice");
            return answerFrame(wire::kDone);
        default:
            log_.write("usb unknown-request " + escapedBytes(QByteArray(1, code)));
            return answerFrame(wire::kNothing);
    }
}

}  // namespace lumora::sim
