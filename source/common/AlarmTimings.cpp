/*
 * Turns the timing texts of the INI file into numbers, falling back on the first-run table.
 * readAlarmTiming() fetches the text under the name from alarmTimingKey(), and alarmTimingValue()
 * judges it. The same name finds the fallback, so a key renamed here must be renamed in that table
 * too.
 */
#include "AlarmTimings.h"

#include <QRegularExpression>
#include <cmath>

#include "FirstRunSettings.h"
#include "IniFile.h"
#include "TextForms.h"

namespace lumora {

QString alarmTimingKey(AlarmTiming timing) {
    switch (timing) {
        case AlarmTiming::BatteryTime:
            return QStringLiteral("BatteryTime");
        case AlarmTiming::BatteryEndTime:
            return QStringLiteral("BatteryEndTime");
        case AlarmTiming::CutACTimeMessage:
            return QStringLiteral("CutACTimeMessage");
        case AlarmTiming::ShutAlarmTimeMessage:
            return QStringLiteral("ShutAlarmTimeMessage");
        case AlarmTiming::BefoShutDownTime:
            return QStringLiteral("BefoShutDownTime");
    }
    return {};
}

QString alarmTimingFirstRun(AlarmTiming timing) {
    return firstRunValue(QStringLiteral("AlarmMessage"), alarmTimingKey(timing))
        .value_or(QString());
}

double alarmTimingValue(AlarmTiming timing, const QString& text) {
    // numericValue() reads "abc" as 0, so whether a number is there at all is asked first.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*[+-]?(\\d|\\.\\d)"));
    // For BatteryTime, "abc" fails this pattern and "0" fails the test below it, so both end at
    // the first-run 10.
    if (leadingNumber.match(text).hasMatch()) {
        const double value = numericValue(text);
        if (std::isfinite(value) && value > 0) return value;
    }
    return numericValue(alarmTimingFirstRun(timing));
}

double readAlarmTiming(const QString& iniPath, AlarmTiming timing) {
    // A missing key arrives as an empty text, which takes the first-run value.
    return alarmTimingValue(timing, ReadIni(iniPath, QStringLiteral("AlarmMessage"),
                                            alarmTimingKey(timing), QString()));
}

}  // namespace lumora
