#include "CloserEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <memory>
#include <utility>

#include "Clock.h"
#include "Diagnostics.h"
#include "IniFile.h"
#include "TextForms.h"

namespace lumora {

namespace {

constexpr int kSaveNumbers = 10000;

const QString kSchema = QStringLiteral("Schema");
const QString kTarnix = QStringLiteral("Tarnix");

// Waits of one pass, in milliseconds: the applications react in their own processes, so these
// waits are the closer's only way to let them answer.
constexpr qint64 kAfterMinimize = 200;
constexpr qint64 kAfterDesktop = 200;
constexpr qint64 kAfterActivate = 500;
constexpr qint64 kAfterClose = 200;
constexpr qint64 kBeforePromptEnter = 2000;
constexpr qint64 kAfterPromptEnter = 200;
constexpr qint64 kBeforeTyping = 2000;
constexpr qint64 kAfterTyping = 2300;
constexpr qint64 kAfterFinalEnter = 1000;

// "SaveClose<digits>" or "SaveClose<digits>.<anything>": the number of an earlier save, which
// the application may have given an extension of its own.
int saveNumberOf(const QString& fileName) {
    static const QString prefix = QStringLiteral("SaveClose");
    if (!fileName.startsWith(prefix)) return -1;
    qsizetype end = prefix.size();
    while (end < fileName.size() && fileName[end].isDigit() && end - prefix.size() < 5) ++end;
    if (end == prefix.size()) return -1;
    if (end < fileName.size() && fileName[end] != u'.') return -1;
    bool ok = false;
    const int n = fileName.mid(prefix.size(), end - prefix.size()).toInt(&ok);
    return ok && n < kSaveNumbers ? n : -1;
}

}  // namespace

CloserEngine::CloserEngine(Clock& clock, WindowSystem& windows, QString programFolder,
                           QObject* parent)
    : QObject(parent),
      clock_(clock),
      windows_(windows),
      folder_(std::move(programFolder)),
      passTimer_(clock, kPassInterval),
      limitTimer_(clock) {
    auto generator = std::make_shared<QRandomGenerator>(
        quint32(clock.wallNow().toMSecsSinceEpoch() ^ quint64(clock.now())));
    passTimer_.setObjectName(QStringLiteral("Timer1"));
    random_ = [generator] { return int(generator->bounded(kSaveNumbers)); };
    connect(&passTimer_, &Timer::timeout, this, &CloserEngine::pass);
    connect(&limitTimer_, &Timer::timeout, this, [this] {
        limitTimer_.stop();
        finish();
    });
}

QString CloserEngine::tarnixFile() const {
    return folder_ + QStringLiteral("/Tarnix.ini");
}
QString CloserEngine::iniFile() const {
    return folder_ + QStringLiteral("/UpsConfigure.ini");
}
QString CloserEngine::saveFolder() const {
    return folder_ + QStringLiteral("/Save");
}

QString CloserEngine::cleanTitle(const QString& title) {
    QString clean = title.left(kMaxTitleChars);
    for (QChar& c : clean) {
        if (c == u'\r' || c == u'\n' || c == QChar(0)) c = u' ';
    }
    return clean;
}

void CloserEngine::clearResult() {
    // The result of an earlier run is never carried over: the monitor would import it again.
    QFile::remove(tarnixFile());
    QDir().mkpath(saveFolder());
}

void CloserEngine::start() {
    clearResult();
    entryCount_ = 1;
    limitTimer_.setInterval(runLimitMs_);
    limitTimer_.start();
    windows_.minimizeAll();
    if (!wait(kAfterMinimize)) return;
    if (!wait(kAfterDesktop)) return;
    passTimer_.start();
}

void CloserEngine::reportAtOnce() {
    clearResult();
    finish();
}

bool CloserEngine::wait(qint64 ms) {
    if (finished_) return false;
    clock_.delay(ms);
    return !finished_;
}

void CloserEngine::pass() {
    passTimer_.stop();
    runPass();
    if (!finished_) passTimer_.start();
}

WindowId CloserEngine::nextWindow() {
    const QList<WindowId> listed = windows_.clientWindows();
    WindowId next = 0;
    quint64 oldest = ~quint64(0);
    // Top of the stack first, so that among windows not yet taken the one the user saw last comes
    // first; then the one longest left alone, so every window gets its turn before any gets a
    // second.
    for (auto it = listed.crbegin(); it != listed.crend(); ++it) {
        // The monitor's windows, whatever their captions, are never closed: the monitor is
        // waiting for this run's report.
        if (givenUp_.contains(*it) || windows_.belongsToMonitor(*it)) continue;
        const quint64 at = turnAt_.value(*it, 0);
        if (next == 0 || at < oldest) {
            next = *it;
            oldest = at;
        }
    }
    if (next != 0) turnAt_[next] = ++turns_;
    return next;
}

void CloserEngine::runPass() {
    // The run works through the window manager's list, not through whatever window is in front:
    // a window that takes no focus is still asked to close, and the run ends only when no
    // window is left to ask.
    const WindowId window = nextWindow();
    itemKey_ = QString::number(entryCount_);
    if (window == 0) return finish();

    windows_.activate(window);
    if (!wait(kAfterActivate)) return;

    const QString tarnix = tarnixFile();
    write(tarnix, kTarnix, itemKey_, cleanTitle(windows_.title(window)));

    // A window that takes no close request is left alone, never killed; one that has been asked
    // often enough and is still open keeps its work on screen. Neither is taken again.
    const bool asked = windows_.requestClose(window);
    if (!asked || ++closeRequests_[window] >= kMaxCloseRequests) givenUp_.insert(window);
    if (!asked) return;
    if (!wait(kAfterClose)) return;
    const bool alive = windows_.exists(window);
    write(tarnix, QStringLiteral("temp123456"), itemKey_,
          alive ? QString::number(window) : QStringLiteral("0"));
    if (!alive) return;

    // The window is still there: it may be asking whether to save. Enter answers that prompt
    // with its default button, but only when the window that has the keyboard is such a prompt
    // of the window being closed; a window that took no focus, a terminal or any other window
    // gets no key.
    if (!wait(kBeforePromptEnter)) return;
    if (!windows_.exists(window)) return;
    if (!windows_.isPromptOf(windows_.activeWindow(), window)) return;
    windows_.pressEnter();
    if (!wait(kAfterPromptEnter)) return;
    if (!windows_.exists(window)) return;

    // Still open after the prompt: a Save As dialog of the window takes the generated path.
    if (!wait(kBeforeTyping)) return;
    const WindowId dialog = windows_.activeWindow();
    if (!windows_.exists(window) || !windows_.isPromptOf(dialog, window)) return;
    const QString path = freeSaveName();
    if (path.isEmpty()) return;

    // The save is listed only once its file is in Save/: a path that did not arrive as typed,
    // or a dialog that refused it, leaves the window listed as not saved.
    pendingSave_ = path;
    pendingTitle_ = windows_.title(window);
    windows_.typeText(path);
    if (!wait(kAfterTyping)) return;
    if (windows_.activeWindow() == dialog) windows_.pressEnter();
    if (!wait(kAfterFinalEnter)) return;
    windows_.releaseTypingKeys();
    recordPendingSave();
}

bool CloserEngine::savedFileExists(const QString& path) {
    const QFileInfo typed(path);
    const QString name = typed.fileName();
    // The application may have added an extension of its own.
    const QStringList present =
        QDir(typed.path())
            .entryList({name, name + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    return !present.isEmpty();
}

void CloserEngine::recordPendingSave() {
    if (pendingSave_.isEmpty()) return;
    const QString path = std::exchange(pendingSave_, QString());
    if (!savedFileExists(path)) {
        qCWarning(lcCloser) << "not saved:" << pendingTitle_ << "left no file" << path;
        return;
    }
    const QString tarnix = tarnixFile();
    const QDateTime now = clock_.wallNow();
    write(tarnix, QStringLiteral("Date"), itemKey_,
          now.date().toString(QStringLiteral("yyyy-MM-dd")));
    write(tarnix, QStringLiteral("Time"), itemKey_,
          now.time().toString(QStringLiteral("HH:mm:ss")));
    write(tarnix, QStringLiteral("SaveAppFileName"), itemKey_, path);
    ++entryCount_;
}

QString CloserEngine::freeSaveName() {
    QSet<int> used = usedNumbers_;
    const QStringList present =
        QDir(saveFolder())
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : present) {
        const int n = saveNumberOf(name);
        if (n >= 0) used.insert(n);
    }
    if (used.size() >= kSaveNumbers) return QString();

    int number = -1;
    for (int draw = 0; draw < 100 && number < 0; ++draw) {
        const int n = random_();
        if (n >= 0 && n < kSaveNumbers && !used.contains(n)) number = n;
    }
    // A crowded folder: take the first free number after the last draw rather than draw forever.
    if (number < 0) {
        number = 0;
        while (used.contains(number)) ++number;
    }
    usedNumbers_.insert(number);
    return saveFolder() + QStringLiteral("/SaveClose") + QString::number(number);
}

void CloserEngine::write(const QString& file, const QString& section, const QString& key,
                         const QString& value) {
    WriteIni(file, section, key, value);
}

void CloserEngine::finish() {
    if (finished_) return;
    finished_ = true;
    passTimer_.stop();
    limitTimer_.stop();

    // Every result is on disk before the completion report: the monitor powers off as soon as it
    // reads ShutDown = "1". A failed write is skipped; the report is still written.
    // A save whose wait the bound cut short still counts when its file is there.
    recordPendingSave();
    const QString ini = iniFile();
    write(ini, kSchema, QStringLiteral("Close"), QStringLiteral("0"));
    write(ini, kSchema, QStringLiteral("TarnixFlag"), QStringLiteral("1"));
    write(tarnixFile(), kTarnix, QStringLiteral("Count"), itemKey_);
    if (numericValue(itemKey_) > 0)
        write(ini, kSchema, QStringLiteral("SaveList"), QStringLiteral("1"));
    write(ini, kSchema, QStringLiteral("ShutDown"), QStringLiteral("1"));
    Q_EMIT finished();
}

}  // namespace lumora
