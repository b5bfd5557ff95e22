#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <deque>

#include "SerialPort.h"

namespace lumora {
class Clock;
}

namespace lumora::test {

// A scripted UPS port for virtual-clock tests. Every write is recorded; a write of a query that
// has a scripted reply makes that reply arrive on the clock after its delay, and a read returns
// what has arrived by the clock's present time. Unplugging closes the port and makes opens and
// writes fail until it is plugged in again.
class FakeSerialPort : public SerialPort {
public:
    explicit FakeSerialPort(Clock& clock);

    // The standing reply to every write of query (its exact bytes, "Q1\r").
    void setReply(const QByteArray& query, const QByteArray& reply, qint64 delayMs = 0);
    // A reply for the next write of query only; it goes before the standing one, in queue order.
    void queueReply(const QByteArray& query, const QByteArray& reply, qint64 delayMs = 0);
    // Forgets every scripted reply: the UPS stops answering.
    void clearReplies();
    // Bytes that arrive without a query (line noise, a late reply), now or after delayMs.
    void arrive(const QByteArray& bytes, qint64 delayMs = 0);
    // Pulls the cable (or the adapter) or puts it back.
    void setPlugged(bool plugged);
    bool plugged() const { return plugged_; }

    // Models the transmit queue: a write only queues its bytes, which leave the port one after
    // the other at bytesPerSecond on the clock (2400 baud, 8N1: 240); 0, the default, sends
    // every write at once.
    void setLineSpeed(int bytesPerSecond) { lineSpeed_ = bytesPerSecond; }
    // The bytes that have left the port so far, in order.
    QByteArray line();

    // Every byte string handed to write() while it could be sent, in order.
    const QList<QByteArray>& written() const { return written_; }
    void clearWritten() { written_.clear(); }
    int openCount() const { return openCount_; }
    int failedWrites() const { return failedWrites_; }

    SerialPortResult open(int portNumber) override;
    void close() override;
    bool isOpen() const override { return open_; }
    int portNumber() const override { return portNumber_; }
    SerialPortResult write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    qint64 bytesWaitingIn() override;
    qint64 bytesWaitingOut() override;
    void discardInput() override;
    void discardOutput() override;
    bool drain(qint64 timeoutMs) override;

private:
    struct Reply {
        QByteArray bytes;
        qint64 delayMs = 0;
    };
    struct Arrival {
        qint64 dueAt = 0;
        QByteArray bytes;
    };
    void takeArrived();
    // Moves the queued bytes that have left by the given time onto the line.
    void settleOutput(qint64 by);
    void schedule(const QByteArray& bytes, qint64 delayMs);

    Clock& clock_;
    QHash<QByteArray, Reply> standing_;
    QHash<QByteArray, std::deque<Reply>> queued_;
    std::deque<Arrival> inFlight_;  // in order of arrival
    QByteArray received_;
    QList<QByteArray> written_;
    int lineSpeed_ = 0;
    std::deque<std::pair<qint64, char>> outQueue_;  // when each byte leaves, and the byte
    QByteArray line_;
    bool plugged_ = true;
    bool open_ = false;
    int portNumber_ = 0;
    int openCount_ = 0;
    int failedWrites_ = 0;
};

}  // namespace lumora::test
