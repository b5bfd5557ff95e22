#include "ShutdownCommand.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "AlarmTimings.h"
#include "TextForms.h"

namespace lumora {

namespace {

const QString kCr = QStringLiteral("\r");
const QString kNoRestore = QStringLiteral("9999");

// mm: the delay in two digits of whole minutes, the form a UPS reads after "S". A hand-edited
// delay is rounded up, so the UPS waits at least as long as asked, and kept within the 1 to 10
// minutes the settings window offers (and a UPS takes), so the command always fits its nine
// bytes with its CR.
QString twoDigitMinutes(QStringView befoShutDownTime) {
    const double minutes = std::clamp(std::ceil(ShutDownDelayMinutes(befoShutDownTime)), 1.0, 10.0);
    return QStringLiteral("%1").arg(int(minutes), 2, 10, QLatin1Char('0'));
}

}  // namespace

double ShutDownDelayMinutes(QStringView befoShutDownTime) {
    return alarmTimingValue(AlarmTiming::BefoShutDownTime, befoShutDownTime.toString()) / 60.0;
}

QString shutDownDelayText(double minutes) {
    return shortestDecimalText(minutes);
}

QString usbDelayText(const QString& d) {
    if (d.size() == 1) return QStringLiteral("K0") + d;
    if (d.size() == 2) return QStringLiteral("K") + d;
    return d;
}

QByteArray storedShutdownCommand(const QString& built) {
    qsizetype first = 0;
    qsizetype last = built.size();
    while (first < last && built[first] == u' ') ++first;
    while (last > first && built[last - 1] == u' ') --last;
    QByteArray stored = built.mid(first, last - first).toLatin1().left(kShutdownCommandLength);
    return stored.leftJustified(kShutdownCommandLength, ' ');
}

QByteArray BuildShutdownCommand(ShutdownForm form, LinkMode link, QStringView befoShutDownTime) {
    // On USB the device library reads the "K" forms; the serial port goes to the UPS as it is.
    const QString delay =
        link == LinkMode::Usb
            ? usbDelayText(shutDownDelayText(ShutDownDelayMinutes(befoShutDownTime)))
            : twoDigitMinutes(befoShutDownTime);
    const QString restore =
        form == ShutdownForm::ManualOrBatteryLow ? QStringLiteral("R") + kNoRestore : QString();
    return storedShutdownCommand(QStringLiteral("S") + delay + restore + kCr);
}

LinkCommands BuildShutdownCommands(ShutdownForm form, QStringView befoShutDownTime) {
    return {BuildShutdownCommand(form, LinkMode::Usb, befoShutDownTime),
            BuildShutdownCommand(form, LinkMode::Serial, befoShutDownTime)};
}

std::optional<double> shutdownCommandDelayMinutes(const QByteArray& command) {
    QByteArray rest = command;
    if (rest.startsWith("RS"))
        rest = rest.mid(2);
    else if (rest.startsWith('S'))
        rest = rest.mid(1);
    else
        return std::nullopt;
    if (rest.startsWith('K')) rest = rest.mid(1);  // "K0" + d or "K" + dd on USB
    qsizetype end = 0;
    while (end < rest.size() && (std::isdigit(uchar(rest[end])) || rest[end] == '.')) ++end;
    bool ok = false;
    const double minutes = QByteArray(rest.left(end)).toDouble(&ok);
    if (!ok || !std::isfinite(minutes)) return std::nullopt;
    // The UPS takes whole minutes from one minute on and tenths below it, always rounded up (the
    // device library sends "SK1.5" as "S02"), so that is how long it waits.
    if (minutes >= 1.0) return std::min(10.0, std::ceil(minutes));
    return std::max(0.2, std::ceil(minutes * 10.0 - 1e-9) / 10.0);
}

QString restoreMinutesText(std::optional<int> restoreMinutes) {
    if (!restoreMinutes || *restoreMinutes <= 0 || *restoreMinutes >= 9999) return kNoRestore;
    return QStringLiteral("%1").arg(*restoreMinutes, 4, 10, QLatin1Char('0'));
}

QByteArray BuildScheduleCommand(LinkMode link, QStringView befoShutDownTime,
                                std::optional<int> restoreMinutes) {
    const QString mm = twoDigitMinutes(befoShutDownTime);
    const QString mmmm = restoreMinutesText(restoreMinutes);
    if (link == LinkMode::Usb)
        return storedShutdownCommand(QStringLiteral("RS") + mm + QStringLiteral("R") + mmmm);
    return storedShutdownCommand(QStringLiteral("S") + mm + QStringLiteral("R") + mmmm + kCr);
}

LinkCommands BuildScheduleCommands(QStringView befoShutDownTime,
                                   std::optional<int> restoreMinutes) {
    return {BuildScheduleCommand(LinkMode::Usb, befoShutDownTime, restoreMinutes),
            BuildScheduleCommand(LinkMode::Serial, befoShutDownTime, restoreMinutes)};
}

}  // namespace lumora
