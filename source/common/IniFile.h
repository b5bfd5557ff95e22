#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace lumora {

// The text of one INI file, read and changed with private-profile rules: section and key names
// match without regard to case, a missing value reads as absent, and every line the program does
// not change (comments, broken lines, other keys) is kept byte for byte, its line ending included.
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const QByteArray& text);

    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    QByteArray text() const;

private:
    struct Line {
        QByteArray raw;  // without its line ending
        QByteArray eol;  // "\n", "\r\n", or empty for a last line without one
        enum Kind { Other, Section, Entry } kind = Other;
        QString name;  // section name or key name, trimmed
        QString value; // entry value, trimmed and unquoted
    };
    static Line parse(const QByteArray& raw);
    int findSection(const QString& section) const;
    int findEntry(int sectionLine, const QString& key) const;
    int sectionEnd(int sectionLine) const;

    // What value() finds, by folded "section" NUL "key": built at the first lookup, dropped by a
    // change, so that the many reads of one unchanged file cost a hash lookup each.
    const QHash<QString, QString>& index() const;
    static QString indexKey(const QString& section, const QString& key);

    QList<Line> lines_;
    mutable std::optional<QHash<QString, QString>> index_;
    // The ending of the lines the program adds: the one most lines of the file already have.
    QByteArray eol_ = "\n";
};

// The settings procedures shared by the monitor and the closer.
//
// ReadIni returns the stored value exactly (at most 253 characters) or def when the file, the
// section or the key is missing. It keeps the parsed text of each file it has read and reads the
// file again only when it has changed (another inode, size or modification time, or a change so
// recent that the file system's clock cannot tell it from the read), so what it returns is always
// what the file holds, at the cost of one stat while nothing changes. A file larger than
// kMaxIniBytes is not read: every key reads as its first-run value (FirstRunSettings.h), or as
// missing when it has none, and one line on standard error says so.
//
// WriteIni returns "1" on success and "0" on failure; it refuses a value holding CR or LF, and it
// is safe between processes: the file is locked, the new text is written to a temporary file,
// flushed to disk and renamed over the old one, so a reader never sees half a file and no key
// written by the other program is lost. A file without write permission (made read-only by its
// user) and a file larger than kMaxIniBytes are left as they are. Every failure writes one line
// with the file and the reason to standard error.
constexpr qint64 kMaxIniBytes = 1024 * 1024;

// The settings file as it is at one moment, read through ReadIni's cache: a handler that reads
// several keys at once takes one snapshot, at the cost of one stat, and reads them all from it.
// A snapshot never changes; what the file says later is in the next snapshot.
class IniSnapshot {
public:
    static IniSnapshot read(const QString& file);
    // As ReadIni: the stored value exactly (at most 253 characters), or def when the file, the
    // section or the key is missing; a file too large to read gives the first-run values.
    QString value(const QString& section, const QString& key, const QString& def = QString()) const;

private:
    std::shared_ptr<const IniFile> ini_;
    bool tooLarge_ = false;
};

QString ReadIni(const QString& file, const QString& section, const QString& key,
                const QString& def = QString());
QString WriteIni(const QString& file, const QString& section, const QString& key,
                 const QString& value);

// WriteIni as a bool, for callers that act on the result.
bool writeIniValue(const QString& file, const QString& section, const QString& key,
                   const QString& value);

}  // namespace lumora
