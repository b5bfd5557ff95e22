#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lumora {

// The text of one INI file, read and changed with private-profile rules: section and key names
// match without regard to case, a missing value reads as absent, and every line the program does
// not change (comments, broken lines, other keys) is kept byte for byte.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QByteArray& text);

    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    QByteArray text() const;

private:
    struct Line {
        QByteArray raw;
        enum Kind { Other, Section, Entry } kind = Other;
        QString name;  // section name or key name, trimmed
        QString value; // entry value, trimmed and unquoted
    };
    static Line parse(const QByteArray& raw);
    int findSection(const QString& section) const;
    int findEntry(int sectionLine, const QString& key) const;
    int sectionEnd(int sectionLine) const;

    QList<Line> lines_;
    bool endsWithNewline_ = true;
    QByteArray eol_ = "\n";  // a file that came with CR LF keeps them
};

// The settings procedures shared by the monitor and the closer.
//
// ReadIni returns the stored value exactly (at most 253 characters) or def when the file, the
// section or the key is missing. WriteIni returns "1" on success and "0" on failure; it refuses a
// value holding CR or LF, and it is safe between processes: the file is locked, the new text is
// written to a temporary file, flushed to disk and renamed over the old one, so a reader never
// sees half a file and no key written by the other program is lost.
QString ReadIni(const QString& file, const QString& section, const QString& key,
                const QString& def = QString());
QString WriteIni(const QString& file, const QString& section, const QString& key,
                 const QString& value);

// WriteIni as a bool, for callers that act on the result.
bool writeIniValue(const QString& file, const QString& section, const QString& key,
                   const QString& value);

}  // namespace lumora
