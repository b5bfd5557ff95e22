#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace lumora::test {

// The path of a built program or library in the build's program folder.
QString builtProgram(const QString& name);

// Copies built programs (executables keep their permissions) into a program folder of a test,
// as an installation would; false when one could not be copied.
bool installPrograms(const QString& folder, const QStringList& names);

// Every row of a read-only query on a record file of the folder, columns joined with "|".
QStringList queryRows(const QString& folder, const QString& file, const QString& sql);

// The text part of every event line of the folder's event log, oldest first (read-only).
QStringList eventTexts(const QString& folder);

// Polls until pred holds or ms have passed (real processes: real time); the last answer.
bool waitFor(const std::function<bool()>& pred, int ms = 30000);

}  // namespace lumora::test
