#pragma once

#include <QByteArray>
#include <QString>

namespace lumora {

// The outcome of a port operation that can fail; error is a text for the user.
struct SerialPortResult {
    bool ok = false;
    QString error;

    static SerialPortResult success() { return {true, {}}; }
    static SerialPortResult failure(const QString& error) { return {false, error}; }
};

// The UPS's serial port, COM1 to COM4 by number. The line runs at 2400 baud, 8 data bits, no
// parity, 1 stop bit, and nothing changes that.
//
// Reception is polled: nothing signals that bytes arrived. readAll() returns everything received
// since the last read or discard. A port whose device went away reports itself closed, so its
// owner can open it again.
class SerialPort {
public:
    static constexpr int kFirstPortNumber = 1;
    static constexpr int kLastPortNumber = 4;

    virtual ~SerialPort();

    virtual SerialPortResult open(int portNumber) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The number of the open port, or of the last one asked for.
    virtual int portNumber() const = 0;

    // Hands all bytes to the line at once; fails when the port is closed or the device is gone.
    virtual SerialPortResult write(const QByteArray& bytes) = 0;
    // Everything received so far, one byte per character; empty when closed.
    virtual QByteArray readAll() = 0;
    // Bytes received and not read yet, and bytes written and not sent yet.
    virtual qint64 bytesWaitingIn() = 0;
    virtual qint64 bytesWaitingOut() = 0;
    // Throw away what has arrived but not been read, and what waits to be sent.
    virtual void discardInput() = 0;
    virtual void discardOutput() = 0;
    // Waits until everything written has left the port, at most timeoutMs (a line that stalls
    // must not hold the program); false when bytes are still waiting, or the port is closed.
    virtual bool drain(qint64 timeoutMs) = 0;

    // Success for a number from 1 to 4, otherwise a failure that names the number.
    static SerialPortResult checkPortNumber(int portNumber);
};

}  // namespace lumora
