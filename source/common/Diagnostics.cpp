#include "Diagnostics.h"

// Warnings and above are on by default; `QT_LOGGING_RULES=lumora.*.debug=true` shows more.
Q_LOGGING_CATEGORY(lcRecords, "lumora.records", QtWarningMsg)
Q_LOGGING_CATEGORY(lcIni, "lumora.ini", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSerial, "lumora.serial", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUsb, "lumora.usb", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPower, "lumora.power", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCloser, "lumora.closer", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "lumora.app", QtWarningMsg)
