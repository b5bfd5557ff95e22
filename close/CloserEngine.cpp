#include "CloserEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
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

// Waits of one pass, in milliseconds. The applications react in their own processes; a wait for
// something the closer can see (a dialog in front, a window gone, a file in Save/) ends as soon
// as it has happened, and its length is only the bound for a program that does not answer.
constexpr qint64 kAfterMinimize = 200;
constexpr qint64 kAfterDesktop = 200;
// The window (or its dialog) takes the keyboard.
constexpr qint64 kForActivation = 500;
// After the close request: the window goes, or its save prompt is in front.
constexpr qint64 kForPrompt = 200 + 2000;
// After the prompt's Enter: the window goes, or its Save As dialog is in front.
constexpr qint64 kForSaveAs = 200 + 2000;
// After the final Enter: the saved file is in Save/, or the dialog has gone. A dialog still up
// with the path after this has not taken the Enter (a busy file chooser can swallow it) and gets
// another, up to kMaxSaveEnters in all.
constexpr qint64 kForSavedFile = 1000;
constexpr int kMaxSaveEnters = 3;
// How long one pass waits for a Save As that still holds the typed path; a later pass of the
// window waits again, so the run's bound is the real limit.
constexpr qint64 kForSlowSave = 20000;
// A prompt still up after its Enter belongs to a program that has not got to the key yet.
constexpr qint64 kForBusyPrompt = 8000;
// After the program's own save command: its Save As is in front, or the document was saved
// under its own name (the title changes) and the window is asked again.
constexpr qint64 kForSaveCommand = 8000;
// A dialog the user left open goes after Escape or after its own close request.
constexpr qint64 kForDismissal = 1000;
// Fixed pauses: a toolkit sets a dialog's default button and selects its name field as the
// dialog comes up, and reads typed text through its own queue; a key sent in the same instant
// can land before that.
constexpr qint64 kBeforeKey = 300;
constexpr qint64 kAfterTyping = 500;
// At the end of the run, for a save whose file is still on its way.
constexpr qint64 kForLateSaves = 2000;
// The next pass starts at once; each pass is a tick of its own.
constexpr qint64 kNextPass = 1;
// How often a closer waiting for another one looks whether it has ended.
constexpr qint64 kLockRetry = 100;
// Dialogs left open that are cancelled before a window is asked to close, at most.
constexpr int kMaxDismissals = 8;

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
      passTimer_(clock, kNextPass),
      limitTimer_(clock),
      lockTimer_(clock, kLockRetry) {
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
    // Only Save/ inside the program folder; a folder that has gone is not made again.
    QDir(folder_).mkdir(QStringLiteral("Save"));

    // The list of an earlier shutdown, whose run ended with its report (the count), is replaced:
    // the monitor imports a result once, and would list that one again. The list of a closer
    // killed before its report, or of the closer this one waited for in the same shutdown, names
    // documents in Save/ that nothing else points to: its saved entries stay, and this run's
    // follow them.
    const QString tarnix = tarnixFile();
    const IniSnapshot earlier = IniSnapshot::read(tarnix);
    int kept = 0;
    if (waitedForAnother_ || earlier.value(kTarnix, QStringLiteral("Count")).isEmpty()) {
        // Saved entries are numbered from 1 in the order of saving, without a gap, and the file
        // name is the last key of each: the first number without one is this run's first.
        const QString saves = QStringLiteral("SaveAppFileName");
        while (!earlier.value(saves, QString::number(kept + 1)).isEmpty()) ++kept;
    }
    entryCount_ = kept + 1;
    if (kept == 0) {
        QFile::remove(tarnix);
        return;
    }
    qCInfo(lcCloser) << "the list keeps the" << kept << "documents saved by the closer before";
    // Until this run's finish counts them all, the list reads as one without its report, so a
    // closer that comes after this one is killed keeps it as well.
    write(tarnix, kTarnix, QStringLiteral("Count"), QString());
}

void CloserEngine::whenAlone(std::function<void()> begin) {
    // The run's bound covers the wait: the monitor waits for this closer within its own bound.
    limitTimer_.setInterval(runLimitMs_);
    limitTimer_.start();
    if (!tryTakeLock_ || tryTakeLock_()) return begin();
    // Another closer is closing the windows and writing the result: a second one at the same
    // time would fight it for the windows and delete its result. This one takes its turn after.
    qCInfo(lcCloser) << "another closer is at work; waiting for it to end";
    waitingForLock_ = true;
    connect(&lockTimer_, &Timer::timeout, this, [this, begin] {
        if (!tryTakeLock_()) return;
        lockTimer_.stop();
        waitingForLock_ = false;
        waitedForAnother_ = true;
        begin();
    });
    lockTimer_.start();
}

void CloserEngine::start() {
    whenAlone([this] { beginRun(); });
}

void CloserEngine::reportAtOnce() {
    whenAlone([this] {
        clearResult();
        finish();
    });
}

void CloserEngine::beginRun() {
    clearResult();
    // A saved file that appears ends the wait for it at once.
    auto* watch = new QFileSystemWatcher(this);
    watch->addPath(saveFolder());
    connect(watch, &QFileSystemWatcher::directoryChanged, this, [this] { clock_.wake(); });
    windows_.minimizeAll();
    if (!wait(kAfterMinimize)) return;
    if (!wait(kAfterDesktop)) return;
    passTimer_.start();
}

bool CloserEngine::wait(qint64 ms) {
    if (finished_) return false;
    clock_.delay(ms);
    return !finished_;
}

bool CloserEngine::waitFor(qint64 boundMs, const std::function<bool()>& done) {
    if (finished_) return false;
    clock_.delayUntil(boundMs, [&] {
        if (finished_) return true;
        // What came in while the condition was being asked may already have changed the answer.
        for (;;) {
            if (done()) return true;
            if (!windows_.pollChanges()) return false;
        }
    });
    return !finished_;
}

void CloserEngine::pass() {
    passTimer_.stop();
    runPass();
    if (finished_) return;
    // The next window's turn comes as soon as this one has gone; one that stays is given the
    // whole interval to answer before it is asked again.
    const WindowId last = lastWindow_;
    if (!waitFor(kPassInterval, [&] { return last == 0 || !windows_.exists(last); })) return;
    if (last != 0 && !windows_.exists(last)) unsaved_.remove(last);
    passTimer_.start();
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

bool CloserEngine::dismissDialogs(WindowId window, QSet<WindowId>& stuck) {
    for (int round = 0; round < kMaxDismissals; ++round) {
        WindowId dialog = 0;
        for (WindowId d : windows_.dialogsOf(window)) {
            if (!stuck.contains(d)) {
                dialog = d;
                break;
            }
        }
        if (dialog == 0) return true;
        const auto gone = [&] { return !windows_.exists(dialog); };
        if (windows_.activeWindow() != dialog) {
            windows_.activate(dialog);
            if (!waitFor(kForActivation,
                         [&] { return gone() || windows_.activeWindow() == dialog; }))
                return false;
        }
        // Escape cancels an Open dialog, a search box or a question; it goes only to the dialog
        // itself.
        if (!gone() && windows_.activeWindow() == dialog) {
            windows_.pressEscape();
            if (!waitFor(kForDismissal, gone)) return false;
        }
        if (!gone() && windows_.requestClose(dialog)) {
            if (!waitFor(kForDismissal, gone)) return false;
        }
        if (!gone()) stuck.insert(dialog);
    }
    return true;
}

void CloserEngine::runPass() {
    // A save of an earlier pass whose file has arrived since is listed before anything else.
    recordFoundSaves();
    // The run works through the window manager's list, not through whatever window is in front:
    // a window that takes no focus is still asked to close, and the run ends only when no
    // window is left to ask.
    const WindowId window = nextWindow();
    lastWindow_ = window;
    itemKey_ = QString::number(entryCount_);
    if (window == 0) return endRun();

    windows_.activate(window);
    if (!waitFor(kForActivation, [&] {
            const WindowId active = windows_.activeWindow();
            return active == window || windows_.isPromptOf(active, window);
        }))
        return;

    const QString tarnix = tarnixFile();
    const QString title = windows_.title(window);
    write(tarnix, kTarnix, itemKey_, cleanTitle(title));

    // A Save As that took the closer's path in an earlier pass and is still up is the closer's
    // own: it is never cancelled, only given its time and its Enter.
    if (ownSaveAs_.contains(window)) {
        if (windows_.exists(ownSaveAs_[window].dialog)) {
            if (++closeRequests_[window] >= kMaxCloseRequests) givenUp_.insert(window);
            completeOwnSave(window);
            return;
        }
        ownSaveAs_.remove(window);
    }

    // A dialog that was open before the close request (an Open dialog the user left up, say) is
    // not the save prompt: typing a path into it saves nothing. It is cancelled first; one that
    // will not go never gets a key.
    QSet<WindowId> earlier;
    if (!dismissDialogs(window, earlier)) return;
    // A dialog of the window that appeared after the request and has the keyboard, or 0.
    const auto newPrompt = [&]() -> WindowId {
        const WindowId active = windows_.activeWindow();
        if (active == 0 || earlier.contains(active)) return 0;
        return windows_.isPromptOf(active, window) ? active : 0;
    };

    // A window that takes no close request is left alone, never killed; one that has been asked
    // often enough and is still open keeps its work on screen. Neither is taken again.
    const bool asked = windows_.requestClose(window);
    if (!asked || ++closeRequests_[window] >= kMaxCloseRequests) givenUp_.insert(window);
    if (!asked) return;
    if (!waitFor(kForPrompt, [&] { return !windows_.exists(window) || newPrompt() != 0; }))
        return;
    const bool alive = windows_.exists(window);
    const QString existence = alive ? QString::number(window) : QStringLiteral("0");
    write(tarnix, QStringLiteral("temp123456"), itemKey_, existence);
    if (!alive) return;

    // The window is still there: it may be asking whether to save. Enter answers that prompt
    // with its default button, but only when the window that has the keyboard is such a prompt
    // of the window being closed; a window that took no focus, a terminal or any other window
    // gets no key.
    const WindowId prompt = newPrompt();
    if (prompt == 0) return;
    // The window asks whether to save: it holds work until it has gone or its file is in Save/.
    unsaved_.insert(window, title);
    if (!wait(kBeforeKey)) return;
    if (windows_.activeWindow() != prompt) return;
    windows_.pressEnter();

    // Still open after the prompt: a Save As dialog of the window takes the generated path. Only
    // a new dialog does; a prompt that stayed gets no typing.
    const auto saveAs = [&]() -> WindowId {
        const WindowId d = newPrompt();
        return d != prompt ? d : 0;
    };
    const auto answered = [&] { return !windows_.exists(window) || saveAs() != 0; };
    // A program starved of time may not have read the Enter yet: while its prompt is up, the
    // answer is still to come.
    if (!waitFor(kForBusyPrompt, [&] { return answered() || !windows_.exists(prompt); })) return;
    if (!waitFor(kForSaveAs, answered)) return;
    if (!windows_.exists(window)) return;
    if (const WindowId dialog = saveAs()) {
        saveThrough(window, dialog, title, existence);
        return;
    }
    // The Enter took the prompt's default button and that was not Save (a KDE editor's default
    // is Cancel): the document is saved the way a user saves it.
    if (windows_.exists(prompt)) return;
    saveByCommand(window, title, existence, newPrompt);
}

bool CloserEngine::saveByCommand(WindowId window, const QString& title, const QString& existence,
                                 const std::function<WindowId()>& newDialog) {
    // Only into the window itself, back in front with no dialog of its own open.
    if (windows_.activeWindow() != window || !windows_.dialogsOf(window).isEmpty()) return true;
    windows_.pressSave();
    // An unnamed document's save command opens its Save As; a named one is saved in place, and
    // the program drops its mark of unsaved work from the title.
    if (!waitFor(kForSaveCommand, [&] {
            return !windows_.exists(window) || newDialog() != 0 || windows_.title(window) != title;
        }))
        return false;
    if (!windows_.exists(window)) return true;
    if (const WindowId dialog = newDialog()) {
        if (!saveThrough(window, dialog, title, existence)) return false;
        if (ownSaveAs_.contains(window)) return true;
    } else if (windows_.title(window) != title) {
        unsaved_.remove(window);
    } else {
        return true;
    }
    // Saved: asked again, the window goes without a prompt; the pass waits for it.
    if (windows_.exists(window) && windows_.requestClose(window)) ++closeRequests_[window];
    return true;
}

bool CloserEngine::saveThrough(WindowId window, WindowId dialog, const QString& title,
                               const QString& existence) {
    if (!wait(kBeforeKey)) return false;
    if (windows_.activeWindow() != dialog || !windows_.exists(window)) return true;
    const QString path = freeSaveName();
    if (path.isEmpty()) return true;

    // The save is listed only once its file is in Save/: a path that did not arrive as typed,
    // or a dialog that refused it, leaves the window listed as not saved. A file that arrives
    // later in the run still counts.
    pendingSaves_.append({path, title, existence, window});
    ownSaveAs_.insert(window, {dialog, path});
    windows_.typeText(path);
    if (!wait(kAfterTyping)) return false;
    if (windows_.activeWindow() == dialog) windows_.pressEnter();
    const bool goesOn = completeOwnSave(window);
    windows_.releaseTypingKeys();
    return goesOn;
}

bool CloserEngine::completeOwnSave(WindowId window) {
    const OwnSaveAs own = ownSaveAs_.value(window);
    const auto settled = [&] {
        return savedFileExists(own.path) || !windows_.exists(own.dialog) ||
               !windows_.exists(window);
    };
    // A slow file chooser can take an Enter without saving and keep the path in its name field;
    // another Enter saves. The dialog is given its time, and a fresh Enter only while it is in
    // front, so that no key lands in the document.
    const qint64 until = clock_.now() + kForSlowSave;
    int enters = 1;
    while (!settled() && clock_.now() < until) {
        if (!waitFor(kForSavedFile, settled)) return false;
        if (settled()) break;
        if (enters < kMaxSaveEnters && windows_.activeWindow() == own.dialog) {
            windows_.pressEnter();
            ++enters;
        }
    }
    if (!windows_.exists(own.dialog) || !windows_.exists(window)) ownSaveAs_.remove(window);
    // A dialog that has gone may still be writing the file.
    if (!waitFor(kForSavedFile, [&] { return savedFileExists(own.path); })) return false;
    recordFoundSaves();
    return true;
}

void CloserEngine::endRun() {
    // Only the windows still open are named as unsaved at the finish.
    for (auto it = unsaved_.begin(); it != unsaved_.end();)
        it = windows_.exists(it.key()) ? std::next(it) : unsaved_.erase(it);
    if (!pendingSaves_.isEmpty()) {
        if (!waitFor(kForLateSaves, [this] {
                for (const Save& save : std::as_const(pendingSaves_))
                    if (!savedFileExists(save.path)) return false;
                return true;
            }))
            return;
    }
    finish();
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

void CloserEngine::recordFoundSaves() {
    const QString tarnix = tarnixFile();
    for (auto it = pendingSaves_.begin(); it != pendingSaves_.end();) {
        if (!savedFileExists(it->path)) {
            ++it;
            continue;
        }
        // Each saved document is one whole entry, in the order the files arrived; an entry
        // whose title a later window wrote over in the meantime gets its own title back.
        const QString key = QString::number(entryCount_);
        const QDateTime now = clock_.wallNow();
        write(tarnix, kTarnix, key, cleanTitle(it->title));
        write(tarnix, QStringLiteral("temp123456"), key, it->existence);
        write(tarnix, QStringLiteral("Date"), key,
              now.date().toString(QStringLiteral("yyyy-MM-dd")));
        write(tarnix, QStringLiteral("Time"), key,
              now.time().toString(QStringLiteral("HH:mm:ss")));
        write(tarnix, QStringLiteral("SaveAppFileName"), key, it->path);
        unsaved_.remove(it->window);
        ++entryCount_;
        it = pendingSaves_.erase(it);
    }
}

void CloserEngine::reportUnsaved() {
    QSet<WindowId> named;
    for (const Save& save : std::as_const(pendingSaves_)) {
        qCWarning(lcCloser) << "not saved:" << save.title << "left no file" << save.path;
        named.insert(save.window);
    }
    // A window that asked to save and is still open keeps its work only on screen.
    for (auto it = unsaved_.cbegin(); it != unsaved_.cend(); ++it) {
        if (!named.contains(it.key()))
            qCWarning(lcCloser) << "not saved:" << it.value() << "is still open";
    }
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
    lockTimer_.stop();
    const QString ini = iniFile();

    if (waitingForLock_) {
        // The closer at work owns the result file and the result keys; this one has closed
        // nothing and only tells the monitor that it is done.
        qCWarning(lcCloser) << "the other closer has not ended; reporting without a run";
        write(ini, kSchema, QStringLiteral("ShutDown"), QStringLiteral("1"));
        Q_EMIT finished();
        return;
    }

    // Every result is on disk before the completion report: the monitor powers off as soon as it
    // reads ShutDown = "1". A failed write is skipped; the report is still written.
    // A save whose file has arrived by now counts, however late; only then is the result
    // written.
    recordFoundSaves();
    reportUnsaved();
    // The count covers every listed save, a late one and those kept from the run before
    // included, even when this run made no pass.
    if (!itemKey_.isEmpty() || entryCount_ > 1) itemKey_ = QString::number(entryCount_);
    write(ini, kSchema, QStringLiteral("Close"), QStringLiteral("0"));
    write(ini, kSchema, QStringLiteral("TarnixFlag"), QStringLiteral("1"));
    write(tarnixFile(), kTarnix, QStringLiteral("Count"), itemKey_);
    if (numericValue(itemKey_) > 0)
        write(ini, kSchema, QStringLiteral("SaveList"), QStringLiteral("1"));
    write(ini, kSchema, QStringLiteral("ShutDown"), QStringLiteral("1"));
    Q_EMIT finished();
}

}  // namespace lumora
