#include "TarnixResult.h"

#include <QFile>
#include <algorithm>

#include "IniFile.h"
#include "TextForms.h"

namespace lumora {

namespace {

constexpr int kMaxValueChars = 253;  // what the settings procedures give back of a value

// The entry numbers written as keys of one section, exactly as the closer writes them: decimal,
// no sign, no leading zero.
QList<qint64> entryNumbers(const QByteArray& text, const QString& section) {
    QList<qint64> numbers;
    bool inSection = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            inSection = close > 0 &&
                        line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(u';')) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (key.size() > 9 || key.startsWith(u'0')) continue;
        bool ok = false;
        const qint64 n = key.toLongLong(&ok);
        if (ok && n > 0 && key == QString::number(n)) numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

}  // namespace

QList<SavedDocument> readSavedDocuments(const QString& tarnixFile) {
    QFile f(tarnixFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray text = f.readAll();
    const IniFile ini(text);
    auto value = [&ini](const char* section, const QString& key) {
        return ini.value(QString::fromLatin1(section), key)
            .value_or(QString())
            .left(kMaxValueChars);
    };

    // Only entries present in the file are visited, so a huge Count costs nothing.
    const double claimed = numericValue(value("Tarnix", QStringLiteral("Count")));
    const qint64 count = claimed >= 1e15 ? qint64(1e15) : roundHalfEven(claimed);
    QList<SavedDocument> documents;
    for (qint64 k : entryNumbers(text, QStringLiteral("SaveAppFileName"))) {
        if (k > count) break;
        const QString key = QString::number(k);
        SavedDocument d{value("Date", key), value("Time", key), value("Tarnix", key),
                        value("SaveAppFileName", key)};
        if (!d.file.isEmpty()) documents.append(d);
    }
    return documents;
}

}  // namespace lumora
