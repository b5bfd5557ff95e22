#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lumora::sim {

enum class CommandKind {
    Status,          // "Q1", USB 1
    Identity,        // "I", USB 2
    Rating,          // "F", USB 3
    Probe,           // "P", USB 8
    TestTenSeconds,  // "T", USB 4
    TestTillLow,     // "TL", USB 5
    TestMinutes,     // "T" + minutes
    CancelTest,      // "CT", USB 7
    Shutdown,        // "S" delay ["R" restore], USB also "SK0d", "SKdd", "RS" mm "R" mmmm
    Unknown,
};

struct UpsCommand {
    CommandKind kind = CommandKind::Unknown;
    double minutes = 0;          // test minutes or shutdown delay
    double restoreMinutes = -1;  // shutdown restore; -1 when none or "9999"

    bool operator==(const UpsCommand&) const = default;
};

// Reads one command text as it arrives on either link. Blanks, carriage returns and line feeds
// around it are ignored, so the padding of a nine-character shutdown command does no harm.
UpsCommand parseCommandText(QByteArrayView text);

// The command that a USB command number stands for; Unknown for numbers the UPS does not know.
UpsCommand commandForUsbNumber(int number);

// Readable name for the command log ("Status", "Shutdown", ...).
const char* commandName(CommandKind kind);

}  // namespace lumora::sim
