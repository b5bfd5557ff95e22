#pragma once

// Logging categories for the failures the program swallows on purpose (a record that could
// not be written, a port that would not open, a D-Bus call that failed, ...). Each such failure
// writes one line to standard error, which the session journal keeps, so a user or a bug report
// can see what went wrong. Nothing here reaches the stored files.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRecords) // lumora.records: the SQLite record stores
Q_DECLARE_LOGGING_CATEGORY(lcIni)     // lumora.ini: UpsConfigure.ini and Tarnix.ini
Q_DECLARE_LOGGING_CATEGORY(lcSerial)  // lumora.serial: the serial port
Q_DECLARE_LOGGING_CATEGORY(lcUsb)     // lumora.usb: the USB device library
Q_DECLARE_LOGGING_CATEGORY(lcPower)   // lumora.power: logind and the shutdown road
Q_DECLARE_LOGGING_CATEGORY(lcCloser)  // lumora.closer: starting and watching `close`
Q_DECLARE_LOGGING_CATEGORY(lcApp)     // lumora.app: start-up, single instance, tray, help
