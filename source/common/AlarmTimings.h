#pragma once

#include <QString>

namespace lumora {

// The timing keys of [AlarmMessage] that the alarms, their countdowns and the shutdown command
// depend on.
enum class AlarmTiming {
    BatteryTime,           // minutes of the AC-failure countdown
    BatteryEndTime,        // minutes of the battery-low countdown
    CutACTimeMessage,      // seconds from a utility failure to the AC-failure alarm
    ShutAlarmTimeMessage,  // seconds after which a hidden AC-failure alarm shows itself again
    BefoShutDownTime,      // seconds the UPS waits after the shutdown command
};

// The key name in [AlarmMessage].
QString alarmTimingKey(AlarmTiming timing);
// The value the settings windows write on the first run ("10", "1", "5", "10", "120").
QString alarmTimingFirstRun(AlarmTiming timing);

// The value of a timing text. A text that holds no number (missing key, empty, garbage) or a
// number that is not above 0 counts as the first-run value: a countdown of 0 would shut the
// computer down at once, a missing re-show time would leave a hidden alarm hidden for good, and a
// missing delay would raise no alarm at all on the serial link.
double alarmTimingValue(AlarmTiming timing, const QString& text);
// The same, read from the INI file now (every use reads the key anew, so edits take effect).
double readAlarmTiming(const QString& iniPath, AlarmTiming timing);

}  // namespace lumora
