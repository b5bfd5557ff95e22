#pragma once

#include <QString>
#include <QTemporaryDir>

#include "QtPrinters.h"

namespace lumora::test {

// A fresh program folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString ini() const { return file(QStringLiteral("UpsConfigure.ini")); }
    void write(const QString& name, const QByteArray& content) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir_;
};

}  // namespace lumora::test
