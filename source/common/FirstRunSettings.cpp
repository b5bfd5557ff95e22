/*
 * Holds the first-run settings in one table, which firstRunValue() searches for a single key and
 * writeFirstRunSettings() copies into the INI file. The table is built at the first call and
 * shared from then on. Each key is written on its own, so a failure part-way leaves the keys
 * already written in place.
 */
#include "FirstRunSettings.h"

#include "IniFile.h"

namespace lumora {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

const QList<FirstRunSetting>& firstRunSettings() {
    // The double blanks are part of the texts the alarm windows show.
    static const QList<FirstRunSetting> settings = {
        {"Mscomm", "ComboPort", "5"},
        {"Mscomm", "ComboPortType", "4"},
        {"Mscomm", "ComboRate", "2400"},
        {"Mscomm", "ComboRateType", "0"},
        {"Mscomm", "ComboCheck", "n"},
        {"Mscomm", "ComboCheckType", "0"},
        {"Mscomm", "ComboData", "4"},
        {"Mscomm", "ComboDataType", "0"},
        {"Mscomm", "ComboStop", "1"},
        {"Mscomm", "ComboStopType", "0"},
        {"DataRecord", "HistoryZiLiao", "1"},
        {"DataRecord", "HistoryTimerDelay", "5"},
        {"AlarmMessage", "NormalMessage", "UPS is  Normal !"},
        {"AlarmMessage", "AcInterruptlMessage", "Attention!! AC  Failed"},
        {"AlarmMessage", "AcNormalMessage", "AC Recovered"},
        {"AlarmMessage", "BatteryLowMessage", "Attention!! UPS Battery Low"},
        {"AlarmMessage", "BatteryNormalMessage", "UPS Battery Low Recovered"},
        {"AlarmMessage", "ShutDownMessage", "System Shutdown"},
        {"AlarmMessage", "ShutDownCancelMessage", "Shutdown Canceled"},
        {"AlarmMessage", "ShutTimeMessage", "60"},
        {"AlarmMessage", "CutACTimeMessage", "5"},
        {"AlarmMessage", "BatteryTime", "10"},
        {"AlarmMessage", "BatteryEndTime", "1"},
        {"AlarmMessage", "BefoShutDownTime", "120"},
        {"AlarmMessage", "BefoShutDownTimeType", "2"},
        {"AlarmMessage", "ShutAlarmTimeMessage", "10"},
    };
    return settings;
}

std::optional<QString> firstRunValue(const QString& section, const QString& key) {
    for (const FirstRunSetting& s : firstRunSettings())
        if (sameName(s.section, section) && sameName(s.key, key)) return s.value;
    // No value, rather than an empty text, lets callers put their own default in its place through
    // value_or().
    return std::nullopt;
}

// Call it only while no link is chosen: the ComboPort keys are overwritten whatever they hold.
bool writeFirstRunSettings(const QString& iniPath) {
    bool written = true;
    for (const FirstRunSetting& s : firstRunSettings()) {
        // The link and its entry in the settings window's list go together.
        const bool linkChoice = sameName(s.section, QStringLiteral("Mscomm")) &&
                                s.key.startsWith(QStringLiteral("ComboPort"));
        // A leftover ComboPortType of "2" becomes "4", to go with ComboPort "5", while a ComboRate
        // of "9600" stays.
        if (!linkChoice && !ReadIni(iniPath, s.section, s.key).isEmpty()) continue;
        // The write stands to the left of &&, so the remaining keys are still tried after one has
        // failed; with the operands swapped, the first failure would stop every later write.
        written = writeIniValue(iniPath, s.section, s.key, s.value) && written;
    }
    return written;
}

}  // namespace lumora
