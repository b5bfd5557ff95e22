#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

#include "MonitorState.h"

namespace lumora {

// The UPS shutdown command in the forms the UPS understands, built as pure functions so that every
// form can be checked without a window or a link.
//
// The command is always stored and sent as exactly kShutdownCommandLength bytes: the built text
// without its outer blanks, padded with blanks or cut. The cut is part of the protocol: the USB
// manual form loses its closing CR, and a long delay text loses its tail.
inline constexpr int kShutdownCommandLength = 9;

// Which countdown ended; the schedule has its own builder because it carries the restore minutes.
enum class ShutdownForm {
    AcFailure,           // "S" + delay + CR
    ManualOrBatteryLow,  // "S" + delay + "R9999" + CR: shut down, no restore time
};
// The delay of the serial forms is mm, whole minutes in two digits from 01 to 10 (rounded up), as
// a UPS reads them; the USB forms carry p, which the device library reads.

// The minutes of the command from the BefoShutDownTime text: seconds / 60, a fraction kept
// (30 seconds give 0.5). A missing, empty or non-numeric text, or one that is not above 0, counts
// as 120 seconds: a delay of 0 would have the UPS cut the power while the computer is still
// shutting down.
double ShutDownDelayMinutes(QStringView befoShutDownTime);

// d: the minutes as a plain decimal number without blanks, "." as the decimal point (2, 10, 0.5).
QString shutDownDelayText(double minutes);

// p, the USB delay text: "K0" + d when d has one character, "K" + d when it has two, d otherwise.
QString usbDelayText(const QString& d);

// The 9 bytes stored from a built text: outer blanks removed (only blanks: the closing CR stays),
// padded with blanks on the right or cut to the first 9 characters.
QByteArray storedShutdownCommand(const QString& built);

// The command of an alarm, battery-low or manual countdown end on the given link.
QByteArray BuildShutdownCommand(ShutdownForm form, LinkMode link, QStringView befoShutDownTime);

// One command in the form of each link. The link in use can change between a countdown end and
// the closer's report; the command then goes out in the form of the link that sends it.
struct LinkCommands {
    QByteArray usb;
    QByteArray serial;

    const QByteArray& forLink(LinkMode link) const { return link == LinkMode::Usb ? usb : serial; }
};

// The command of a countdown end in both forms.
LinkCommands BuildShutdownCommands(ShutdownForm form, QStringView befoShutDownTime);

// The minutes after which the UPS cuts its output, read from the nine bytes of a command in any of
// the forms above ("S02\r", "SK02R9999", "RS02R0030", "S0.5R9999") as the UPS takes them: whole
// minutes rounded up from one minute on (at most ten), tenths rounded up below; nothing when the
// bytes carry no delay.
std::optional<double> shutdownCommandDelayMinutes(const QByteArray& command);

// mmmm: the minutes until the slot's restore time as 4 digits, or "9999" (no restore) when there
// is no restore time or the minutes are not above 0 and below 9999.
QString restoreMinutesText(std::optional<int> restoreMinutes);

// The command of a scheduled shutdown: "S" + mm + "R" + mmmm + CR on the serial link,
// "RS" + mm + "R" + mmmm on USB. mm is the delay in whole minutes, 01 to 10 (a delay that is not
// whole minutes is rounded up), so the command always fits its nine bytes.
QByteArray BuildScheduleCommand(LinkMode link, QStringView befoShutDownTime,
                                std::optional<int> restoreMinutes);
LinkCommands BuildScheduleCommands(QStringView befoShutDownTime, std::optional<int> restoreMinutes);

}  // namespace lumora
