#include "IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lumora {

namespace {

constexpr int kMaxValueChars = 253;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquote(QString v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

bool validName(const QString& name) {
    return !name.trimmed().isEmpty() && !name.contains(u'\r') && !name.contains(u'\n') &&
           !name.contains(u'\0');
}

}  // namespace

IniFile::IniFile(const QByteArray& text) {
    if (text.isEmpty()) return;
    endsWithNewline_ = text.endsWith('\n');
    if (text.contains("\r\n")) eol_ = "\r\n";
    QList<QByteArray> raws = text.split('\n');
    if (endsWithNewline_) raws.removeLast();
    for (QByteArray& raw : raws) {
        if (raw.endsWith('\r')) raw.chop(1);
        lines_.append(parse(raw));
    }
}

IniFile::Line IniFile::parse(const QByteArray& raw) {
    Line line;
    line.raw = raw;
    const QString text = QString::fromUtf8(raw).trimmed();
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Section;
            line.name = text.mid(1, close - 1).trimmed();
        }
        return line;
    }
    if (text.startsWith(u';')) return line;
    const qsizetype eq = text.indexOf(u'=');
    if (eq > 0) {
        line.kind = Line::Entry;
        line.name = text.left(eq).trimmed();
        line.value = unquote(text.mid(eq + 1).trimmed());
    }
    return line;
}

int IniFile::findSection(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::Section && sameName(lines_[i].name, section)) return i;
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const {
    int i = sectionLine + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
    return i;
}

int IniFile::findEntry(int sectionLine, const QString& key) const {
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (lines_[i].kind == Line::Entry && sameName(lines_[i].name, key)) return i;
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const int s = findSection(section);
    if (s < 0) return std::nullopt;
    const int e = findEntry(s, key);
    if (e < 0) return std::nullopt;
    return lines_[e].value;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    int s = findSection(section);
    if (s < 0) {
        if (!lines_.isEmpty() && !lines_.back().raw.trimmed().isEmpty())
            lines_.append(parse(QByteArray()));
        lines_.append(parse("[" + section.toUtf8() + "]"));
        s = lines_.size() - 1;
    }
    const int e = findEntry(s, key);
    if (e >= 0) {
        lines_[e] = parse(lines_[e].name.toUtf8() + "=" + value.toUtf8());
        return;
    }
    // A new key goes after the section's last entry, before any blank lines that end it.
    int at = sectionEnd(s);
    while (at > s + 1 && lines_[at - 1].raw.trimmed().isEmpty()) --at;
    lines_.insert(at, parse(key.toUtf8() + "=" + value.toUtf8()));
}

QByteArray IniFile::text() const {
    QByteArray out;
    for (int i = 0; i < lines_.size(); ++i) {
        out += lines_[i].raw;
        if (i + 1 < lines_.size() || endsWithNewline_) out += eol_;
    }
    return out;
}

QString ReadIni(const QString& file, const QString& section, const QString& key,
                const QString& def) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return def;
    const IniFile ini(f.readAll());
    const std::optional<QString> v = ini.value(section, key);
    if (!v) return def;
    return v->left(kMaxValueChars);
}

namespace {

// Holds an exclusive lock on "<file>.lock" for as long as it lives. The lock lives on a file of
// its own because the INI file itself is replaced by rename on every write.
class WriteLock {
public:
    explicit WriteLock(const QString& file) {
        const QByteArray path = QFile::encodeName(file + QStringLiteral(".lock"));
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~WriteLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace

bool writeIniValue(const QString& file, const QString& section, const QString& key,
                   const QString& value) {
    if (!validName(section) || section.contains(u']') || !validName(key) || key.contains(u'=') ||
        value.contains(u'\r') || value.contains(u'\n') || value.contains(u'\0'))
        return false;

    WriteLock lock(file);
    if (!lock.held()) return false;

    QByteArray old;
    {
        QFile f(file);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly)) return false;
            old = f.readAll();
        }
    }
    IniFile ini(old);
    ini.setValue(section, key, value);
    const QByteArray text = ini.text();

    const QString tmp = file + QStringLiteral(".tmp");  // only the lock holder writes it
    const QByteArray tmpPath = QFile::encodeName(tmp);
    const int fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(tmpPath.constData(), QFile::encodeName(file).constData()) != 0) {
        ::unlink(tmpPath.constData());
        return false;
    }
    // Make the rename itself durable: this file carries the shutdown hand-over.
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

QString WriteIni(const QString& file, const QString& section, const QString& key,
                 const QString& value) {
    return writeIniValue(file, section, key, value) ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace lumora
