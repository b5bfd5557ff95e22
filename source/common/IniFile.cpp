#include "IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "Diagnostics.h"
#include "FirstRunSettings.h"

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
    QList<QByteArray> raws = text.split('\n');
    const bool endsWithNewline = text.endsWith('\n');
    if (endsWithNewline) raws.removeLast();
    int crlf = 0;
    for (qsizetype i = 0; i < raws.size(); ++i) {
        QByteArray& raw = raws[i];
        QByteArray eol = "\n";
        if (i + 1 == raws.size() && !endsWithNewline) {
            eol.clear();
        } else if (raw.endsWith('\r')) {
            raw.chop(1);
            eol = "\r\n";
            ++crlf;
        }
        Line line = parse(raw);
        line.eol = eol;
        lines_.append(line);
    }
    const qsizetype lf = raws.size() - crlf - (endsWithNewline ? 0 : 1);
    if (crlf > lf) eol_ = "\r\n";
    // Built now, so that a file read once and shared by many readers is never changed again.
    index();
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

QString IniFile::indexKey(const QString& section, const QString& key) {
    return section.toCaseFolded() + QChar(u'\0') + key.toCaseFolded();
}

const QHash<QString, QString>& IniFile::index() const {
    if (index_) return *index_;
    // The first section of a name and the first entry of a key in it are the ones looked up.
    QHash<QString, QString> index;
    QSet<QString> sections;
    std::optional<QString> section;
    for (const Line& line : lines_) {
        if (line.kind == Line::Section) {
            const QString folded = line.name.toCaseFolded();
            section.reset();
            if (!sections.contains(folded)) {
                sections.insert(folded);
                section = line.name;
            }
        } else if (line.kind == Line::Entry && section) {
            const QString k = indexKey(*section, line.name);
            if (!index.contains(k)) index.insert(k, line.value);
        }
    }
    index_ = std::move(index);
    return *index_;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const QHash<QString, QString>& values = index();
    const auto it = values.constFind(indexKey(section, key));
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    index_.reset();
    // A line added after a last line without an ending gives that line one first.
    const auto append = [this](const QByteArray& raw) {
        if (!lines_.isEmpty() && lines_.back().eol.isEmpty()) lines_.back().eol = eol_;
        Line line = parse(raw);
        line.eol = eol_;
        lines_.append(line);
    };
    int s = findSection(section);
    if (s < 0) {
        if (!lines_.isEmpty() && !lines_.back().raw.trimmed().isEmpty()) append(QByteArray());
        append("[" + section.toUtf8() + "]");
        s = int(lines_.size()) - 1;
    }
    const int e = findEntry(s, key);
    if (e >= 0) {
        const QByteArray eol = lines_[e].eol;
        lines_[e] = parse(lines_[e].name.toUtf8() + "=" + value.toUtf8());
        lines_[e].eol = eol;
        return;
    }
    // A new key goes after the section's last entry, before any blank lines that end it.
    int at = sectionEnd(s);
    while (at > s + 1 && lines_[at - 1].raw.trimmed().isEmpty()) --at;
    if (at == lines_.size()) {
        append(key.toUtf8() + "=" + value.toUtf8());
        return;
    }
    Line line = parse(key.toUtf8() + "=" + value.toUtf8());
    line.eol = eol_;
    lines_.insert(at, line);
}

QByteArray IniFile::text() const {
    QByteArray out;
    for (const Line& line : lines_) out += line.raw + line.eol;
    return out;
}

namespace {

// What identifies one state of a file: a rename over it changes the inode, an edit in place the
// size or the times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

qint64 nanoseconds(const timespec& t) {
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// A file changed less than this long before it was read may change again without a new time:
// file systems keep coarse times (some to the jiffy, some to two seconds).
constexpr qint64 kSettleNs = 2'000'000'000;

struct CachedIni {
    FileStamp stamp;
    bool settled = false;   // its stamp tells every later change
    bool tooLarge = false;  // over kMaxIniBytes: not read, every key missing
    std::shared_ptr<const IniFile> ini;  // shared with the snapshots taken of this state
};

QMutex& cacheMutex() {
    static QMutex mutex;
    return mutex;
}

QHash<QString, CachedIni>& cache() {
    static QHash<QString, CachedIni> files;
    return files;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads the file as it is now; nullopt when it cannot be read (then it counts as missing).
std::optional<CachedIni> load(const QString& file, const CachedIni* before) {
    const QByteArray path = QFile::encodeName(file);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    CachedIni fresh;
    fresh.stamp = stampOf(st);
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = nanoseconds(now) - fresh.stamp.modifiedNs;
    fresh.settled = age >= kSettleNs;

    QByteArray text;
    bool readFailed = false;
    if (st.st_size <= kMaxIniBytes) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readFailed = true;
            if (n <= 0) break;
            text.append(buffer, n);
            if (text.size() > kMaxIniBytes) break;  // it grew while being read
        }
    }
    ::close(fd);
    if (readFailed) return std::nullopt;
    if (st.st_size > kMaxIniBytes || text.size() > kMaxIniBytes) {
        fresh.tooLarge = true;
        // Once per state of the file, not at every read.
        if (!before || !before->tooLarge || before->stamp != fresh.stamp)
            qCWarning(lcIni).noquote()
                << QStringLiteral(
                       "%1 is larger than %2 bytes: it is not read, and the first-run "
                       "values are used")
                       .arg(file)
                       .arg(kMaxIniBytes);
        return fresh;
    }
    fresh.ini = std::make_shared<const IniFile>(text);
    return fresh;
}

}  // namespace

IniSnapshot IniSnapshot::read(const QString& file) {
    IniSnapshot snapshot;
    struct stat st = {};
    const bool exists = ::stat(QFile::encodeName(file).constData(), &st) == 0;
    QMutexLocker locker(&cacheMutex());
    QHash<QString, CachedIni>& files = cache();
    if (!exists) {
        files.remove(file);
        return snapshot;
    }
    auto it = files.find(file);
    if (it == files.end() || !it->settled || it->stamp != stampOf(st)) {
        std::optional<CachedIni> fresh = load(file, it == files.end() ? nullptr : &*it);
        if (!fresh) {
            files.remove(file);
            return snapshot;
        }
        it = files.insert(file, std::move(*fresh));
    }
    snapshot.tooLarge_ = it->tooLarge;
    if (!it->tooLarge) snapshot.ini_ = it->ini;
    return snapshot;
}

QString IniSnapshot::value(const QString& section, const QString& key, const QString& def) const {
    // What the program runs on while the file is too large to read.
    if (tooLarge_) return firstRunValue(section, key).value_or(def);
    if (!ini_) return def;
    const std::optional<QString> v = ini_->value(section, key);
    if (!v) return def;
    return v->left(kMaxValueChars);
}

QString ReadIni(const QString& file, const QString& section, const QString& key,
                const QString& def) {
    return IniSnapshot::read(file).value(section, key, def);
}

namespace {

// Holds an exclusive lock on "<file>.lock" for as long as it lives. The lock lives on a file of
// its own because the INI file itself is replaced by rename on every write.
class WriteLock {
public:
    explicit WriteLock(const QString& file) {
        const QByteArray path = QFile::encodeName(file + QStringLiteral(".lock"));
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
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
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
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

// The file's text under the write lock; an error text when it cannot be changed.
struct OldText {
    QByteArray text;
    mode_t mode = 0644;
    QString error;
};

OldText readForWrite(const QString& file) {
    OldText old;
    const QByteArray path = QFile::encodeName(file);
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0) {
        if (errno != ENOENT) old.error = errnoText(errno);
        return old;
    }
    if (!S_ISREG(st.st_mode)) {
        old.error = QStringLiteral("it is not a regular file");
        return old;
    }
    // A file its user made read-only stays as it is, whatever the folder allows (and whoever runs
    // the program: the superuser may write anything).
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(path.constData(), W_OK) != 0) {
        old.error = QStringLiteral("the file is read-only");
        return old;
    }
    if (st.st_size > kMaxIniBytes) {
        old.error = QStringLiteral("the file is larger than %1 bytes").arg(kMaxIniBytes);
        return old;
    }
    old.mode = st.st_mode & 07777;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        old.error = f.errorString();
        return old;
    }
    old.text = f.read(kMaxIniBytes + 1);
    if (old.text.size() > kMaxIniBytes)
        old.error = QStringLiteral("the file is larger than %1 bytes").arg(kMaxIniBytes);
    return old;
}

}  // namespace

bool writeIniValue(const QString& file, const QString& section, const QString& key,
                   const QString& value) {
    const auto failed = [&](const QString& reason) {
        qCWarning(lcIni).noquote()
            << QStringLiteral("%1: [%2] %3 not written: %4").arg(file, section, key, reason);
        return false;
    };
    if (!validName(section) || section.contains(u']') || !validName(key) || key.contains(u'='))
        return failed(QStringLiteral("the section or key name is not valid"));
    if (value.contains(u'\r') || value.contains(u'\n') || value.contains(u'\0'))
        return failed(QStringLiteral("the value holds a line break"));

    WriteLock lock(file);
    if (!lock.held()) return failed(QStringLiteral("cannot lock it: ") + errnoText(lock.error()));

    const OldText old = readForWrite(file);
    if (!old.error.isEmpty()) return failed(old.error);
    IniFile ini(old.text);
    ini.setValue(section, key, value);
    const QByteArray text = ini.text();

    const QString tmp = file + QStringLiteral(".tmp");  // only the lock holder writes it
    const QByteArray tmpPath = QFile::encodeName(tmp);
    const int fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failed(errnoText(errno));
    // The new file keeps the permissions the user gave the old one.
    bool written = ::fchmod(fd, old.mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    ::close(fd);
    if (written && ::rename(tmpPath.constData(), QFile::encodeName(file).constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(tmpPath.constData());
        return failed(errnoText(error));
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
