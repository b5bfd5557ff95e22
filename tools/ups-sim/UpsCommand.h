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
    Shutdown,        // "S" n ["R" m]
    Unknown,         // any other text: refused, nothing is done
};

struct UpsCommand {
    CommandKind kind = CommandKind::Unknown;
    double minutes = 0;          // test minutes or shutdown delay
    double restoreMinutes = -1;  // shutdown restore after the output went off; -1 when none given

    bool operator==(const UpsCommand&) const = default;
};

// Reads one command text as it arrives on either link, in the forms of the Q1 protocol: "Q1", "I",
// "F", the temperature probe "P", "T", "TL", "CT", "T<n>" (n ".2" to ".9" or "01" to "99"
// minutes), "S<n>" and "S<n>R<m>" (n ".2" to ".9" or "01" to "10" minutes, m "0001" to "9999"
// minutes). Anything else is Unknown, as a real unit refuses it. Blanks, carriage returns and
// line feeds around it are ignored, so the padding of a nine-character shutdown command does no
// harm.
UpsCommand parseCommandText(QByteArrayView text);

// The command that a USB command number stands for; Unknown for numbers the UPS does not know.
UpsCommand commandForUsbNumber(int number);

// Readable name for the command log ("Status", "Shutdown", ..., "Refused").
const char* commandName(CommandKind kind);

}  // namespace lumora::sim
