/*
 * Appends time-stamped lines to a file, with the time taken from the clock it was given; until
 * open() has opened a non-empty path, write() drops its line.
 */
#include "CommandLog.h"

#include <QDateTime>

#include "Clock.h"

namespace lumora::sim {

bool CommandLog::open(const QString& path, QString* error) {
    if (path.isEmpty()) return true;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = file_.errorString();
        return false;
    }
    return true;
}

void CommandLog::write(const QByteArray& line) {
    if (!file_.isOpen()) return;
    const QByteArray stamp = clock_.wallNow().toString(Qt::ISODateWithMs).toLatin1();
    file_.write(stamp + ' ' + line + '\n');
    file_.flush();
}

}  // namespace lumora::sim
