#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace lumora {

// One key of UpsConfigure.ini as a program folder has it before anything has been chosen.
struct FirstRunSetting {
    QString section;
    QString key;
    QString value;
};

// The settings a first start writes: the USB link (the one most UPSes use today), the serial
// entries the settings window shows, recording on every 5 seconds, the alarm texts and the alarm
// and shutdown timings.
const QList<FirstRunSetting>& firstRunSettings();

// The first-run value of one key (section and key matched without regard to case), or nothing for
// a key that has none.
std::optional<QString> firstRunValue(const QString& section, const QString& key);

// A first start: [Mscomm] ComboPort names no link yet. Writes the first-run value of every key
// that holds nothing, so what the user has set stays. False when a write failed.
bool writeFirstRunSettings(const QString& iniPath);

}  // namespace lumora
