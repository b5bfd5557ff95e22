/*
 * Checks a port number's range before a device path is derived from it.
 */
#include "SerialPort.h"

namespace lumora {

SerialPort::~SerialPort() = default;

SerialPortResult SerialPort::checkPortNumber(int portNumber) {
    // Both ends are inclusive: 1 and 4 pass, 0 and 5 fail.
    if (portNumber >= kFirstPortNumber && portNumber <= kLastPortNumber) {
        return SerialPortResult::success();
    }
    return SerialPortResult::failure(
        QStringLiteral("There is no serial port COM%1: the UPS port is COM1 to COM4.")
            .arg(portNumber));
}

}  // namespace lumora
