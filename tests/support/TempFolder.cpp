/*
 * Reads and writes whole files in a unique temporary folder; a file that cannot be opened reads as
 * empty, and a failed write goes unreported.
 */
#include "TempFolder.h"

#include <QFile>

namespace lumora::test {

TempFolder::TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/lumora-test-XXXXXX")) {}

void TempFolder::write(const QString& name, const QByteArray& content) const {
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}

QByteArray TempFolder::read(const QString& name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace lumora::test
