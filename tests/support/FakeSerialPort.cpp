/*
 * Plays a serial port whose time is the test's clock. A write looks up a scripted reply and files
 * it by due time among the bytes in flight; each look at the input first moves what is due into
 * the receive buffer. Output works alike: with a line speed set, bytes wait with their leaving
 * times until a later call settles them onto the line. Nothing happens between calls.
 */
#include "FakeSerialPort.h"

#include <algorithm>

#include "Clock.h"

namespace lumora::test {

FakeSerialPort::FakeSerialPort(Clock& clock) : clock_(clock) {}

void FakeSerialPort::setReply(const QByteArray& query, const QByteArray& reply, qint64 delayMs) {
    standing_.insert(query, Reply{reply, delayMs});
}

void FakeSerialPort::queueReply(const QByteArray& query, const QByteArray& reply, qint64 delayMs) {
    queued_[query].push_back(Reply{reply, delayMs});
}

void FakeSerialPort::clearReplies() {
    standing_.clear();
    queued_.clear();
}

void FakeSerialPort::arrive(const QByteArray& bytes, qint64 delayMs) {
    schedule(bytes, delayMs);
}

void FakeSerialPort::setPlugged(bool plugged) {
    plugged_ = plugged;
    if (!plugged) close();
}

SerialPortResult FakeSerialPort::open(int portNumber) {
    // Closing first means a failed open leaves the port closed, and no bytes from before reach the
    // new session.
    close();
    portNumber_ = portNumber;
    const SerialPortResult number = checkPortNumber(portNumber);
    if (!number.ok) return number;
    if (!plugged_) {
        return SerialPortResult::failure(
            QStringLiteral("Cannot open COM%1: no such device").arg(portNumber));
    }
    open_ = true;
    ++openCount_;
    return SerialPortResult::success();
}

// Loses only the bytes under way; scripted replies, the written record and the line survive.
void FakeSerialPort::close() {
    open_ = false;
    outQueue_.clear();
    inFlight_.clear();
    received_.clear();
}

SerialPortResult FakeSerialPort::write(const QByteArray& bytes) {
    if (!open_ || !plugged_) {
        ++failedWrites_;
        return SerialPortResult::failure(QStringLiteral("COM%1 is not open.").arg(portNumber_));
    }
    written_.append(bytes);
    if (lineSpeed_ > 0) {
        settleOutput(clock_.now());
        // New bytes follow the last one queued. The time per byte is rounded up to whole
        // milliseconds: at 240 bytes a second it is 1239 / 240 = 5, so three bytes written at 0
        // leave at 5, 10 and 15.
        qint64 at = outQueue_.empty() ? clock_.now() : outQueue_.back().first;
        for (char c : bytes) outQueue_.emplace_back(at += (1000 + lineSpeed_ - 1) / lineSpeed_, c);
    } else {
        line_ += bytes;
    }
    // The whole write must equal the query; a query split over two writes gets no reply. A used-up
    // queue stays in the hash, hence the check for empty before falling back to the standing
    // reply.
    auto queued = queued_.find(bytes);
    if (queued != queued_.end() && !queued->empty()) {
        const Reply reply = queued->front();
        queued->pop_front();
        schedule(reply.bytes, reply.delayMs);
    } else if (const auto standing = standing_.constFind(bytes); standing != standing_.cend()) {
        schedule(standing->bytes, standing->delayMs);
    }
    return SerialPortResult::success();
}

void FakeSerialPort::schedule(const QByteArray& bytes, qint64 delayMs) {
    const Arrival arrival{clock_.now() + std::max<qint64>(0, delayMs), bytes};
    // Stable by due time: bytes due at the same moment arrive in the order they were sent.
    const auto at =
        std::upper_bound(inFlight_.begin(), inFlight_.end(), arrival.dueAt,
                         [](qint64 dueAt, const Arrival& other) { return dueAt < other.dueAt; });
    inFlight_.insert(at, arrival);
}

void FakeSerialPort::takeArrived() {
    while (!inFlight_.empty() && inFlight_.front().dueAt <= clock_.now()) {
        if (open_) received_ += inFlight_.front().bytes;
        inFlight_.pop_front();
    }
}

QByteArray FakeSerialPort::readAll() {
    takeArrived();
    QByteArray all;
    all.swap(received_);
    return all;
}

qint64 FakeSerialPort::bytesWaitingIn() {
    takeArrived();
    return received_.size();
}

void FakeSerialPort::discardInput() {
    takeArrived();
    received_.clear();
}

void FakeSerialPort::settleOutput(qint64 by) {
    while (!outQueue_.empty() && outQueue_.front().first <= by) {
        line_ += outQueue_.front().second;
        outQueue_.pop_front();
    }
}

QByteArray FakeSerialPort::line() {
    settleOutput(clock_.now());
    return line_;
}

qint64 FakeSerialPort::bytesWaitingOut() {
    settleOutput(clock_.now());
    return qint64(outQueue_.size());
}

void FakeSerialPort::discardOutput() {
    // Bytes whose time has come count as sent, so they must settle before the rest is dropped.
    settleOutput(clock_.now());
    outQueue_.clear();
}

// With bytes due at 5, 10 and 15, a drain of 12 at time 0 sends two and returns false.
bool FakeSerialPort::drain(qint64 timeoutMs) {
    // The wait blocks the program, so no time passes on the clock for its handlers.
    settleOutput(clock_.now() + timeoutMs);
    return open_ && outQueue_.empty();
}

}  // namespace lumora::test
