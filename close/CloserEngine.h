#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "Timer.h"
#include "WindowSystem.h"

namespace lumora {

class Clock;

// The closer's work: minimise the user's windows, then bring each one to the front in turn, ask
// it to close, answer its save prompt and save an unsaved document into Save/ under a fresh name;
// record every window in Tarnix.ini and report to the monitor through UpsConfigure.ini, the
// completion report ShutDown = "1" always last.
//
// The windows are taken from the window manager's list, each in turn, whether or not it takes
// the focus. Keys are only ever sent to a dialog of the window being closed, and only to one that
// appeared after the closer asked: a dialog the user left open is cancelled first. The one key
// the window itself gets is its program's save command, Ctrl+S, when the answer to its prompt
// saved nothing and the window is back in front without a dialog. A Save As the closer typed
// into is its own and is never cancelled. Every wait
// ends as soon as what it waits for has happened (a dialog is there, a window has gone, the saved
// file is in Save/); its length is only the bound for a program that does not answer. The run
// ends when no window is left to ask, or after a fixed bound whatever is still open, so the
// monitor always gets its report.
//
// One closer at a time: a closer that finds another at work waits for it to end, within its own
// bound, and then makes its own run. Its list follows the other one's entries: the documents
// either saved are listed together. So does the run after a closer that was killed before its
// report; only the list of a run that reported is replaced.
class CloserEngine : public QObject {
    Q_OBJECT

public:
    // The longest wait for the window of one pass to go before the next pass.
    static constexpr qint64 kPassInterval = 2000;
    static constexpr qint64 kRunLimit = 120000;
    static constexpr int kMaxTitleChars = 254;
    // How often one window is asked to close before it is left as it is.
    static constexpr int kMaxCloseRequests = 3;

    CloserEngine(Clock& clock, WindowSystem& windows, QString programFolder,
                 QObject* parent = nullptr);

    // Draws the number of a save name, 0 to 9999. By default a generator seeded from the clock.
    void setRandomSource(std::function<int()> source) { random_ = std::move(source); }
    // How long a run may take before it finishes with whatever is still open; the wait for
    // another closer counts.
    void setRunLimit(qint64 ms) { runLimitMs_ = ms; }
    // Takes the one-closer-at-a-time lock without waiting; false while another closer holds it.
    // Without one the closer runs at once.
    void setRunLock(std::function<bool()> tryTake) { tryTakeLock_ = std::move(tryTake); }

    // Once no other closer is at work: clears the last result (or keeps the saved entries of one
    // that did not report, or of the closer it waited for), creates Save/, minimises all windows
    // and starts the passes.
    void start();
    // For a closer that cannot reach the desktop: once no other closer is at work, clears (or
    // keeps) the last result as start() does and reports.
    void reportAtOnce();
    // Writes the result keys and the completion report; runs once, later calls do nothing.
    // Touches only files, never the window system, so it is safe from any way out. A closer
    // still waiting for another one leaves that one's result alone and writes only the report.
    void finish();
    bool isWaitingForAnotherCloser() const { return waitingForLock_; }
    bool isFinished() const { return finished_; }

    int entryCount() const { return entryCount_; }
    QString tarnixFile() const;
    QString iniFile() const;
    QString saveFolder() const;

    // A title as it may be written to the result file: line breaks and NULs become blanks,
    // at most kMaxTitleChars characters.
    static QString cleanTitle(const QString& title);

Q_SIGNALS:
    // The finish has run; the program may end.
    void finished();

protected:
    // Every write of the closer goes through here, in the order the monitor will see them.
    virtual void write(const QString& file, const QString& section, const QString& key,
                       const QString& value);

private:
    // A document typed into a Save As dialog, listed once its file is in Save/.
    struct Save {
        QString path;
        QString title;
        QString existence;  // the [temp123456] answer of its pass
        WindowId window = 0;
    };
    // A Save As dialog the closer typed a path into that is still up.
    struct OwnSaveAs {
        WindowId dialog = 0;
        QString path;
    };

    // Runs begin at once, or as soon as the closer at work has ended.
    void whenAlone(std::function<void()> begin);
    void beginRun();
    // Creates Save/ and starts the result file: anew, or after the saved entries of a run that
    // did not report or that this closer waited for; sets the first entry number.
    void clearResult();
    void pass();
    void runPass();
    // No window is left: the saves still on their way get a last moment, then the finish.
    void endRun();
    // The window whose turn it is, or 0 when no window is left to ask.
    WindowId nextWindow();
    // Waits, and tells whether the run still goes on afterwards.
    bool wait(qint64 ms);
    // Waits until done() holds or boundMs have passed, and tells whether the run still goes on.
    bool waitFor(qint64 boundMs, const std::function<bool()>& done);
    // Cancels the dialogs of the window that are open before it is asked to close; those that
    // will not go are added to stuck. False when the run has ended meanwhile.
    bool dismissDialogs(WindowId window, QSet<WindowId>& stuck);
    // Types a fresh path in Save/ into the window's Save As dialog and presses Enter until the
    // dialog takes it. False when the run has ended meanwhile.
    bool saveThrough(WindowId window, WindowId dialog, const QString& title,
                     const QString& existence);
    // Waits for the file of the window's own Save As, pressing Enter again while the dialog still
    // holds the path without having taken it. False when the run has ended meanwhile.
    bool completeOwnSave(WindowId window);
    // The prompt's answer led neither to a Save As nor to the window going: the program's own
    // save command, then the close request again. False when the run has ended meanwhile.
    bool saveByCommand(WindowId window, const QString& title, const QString& existence,
                       const std::function<WindowId()>& newDialog);
    // Names on stderr every document the run leaves unsaved.
    void reportUnsaved();
    // A path in Save/ whose number no file there and no save of this run uses; empty when every
    // number is taken.
    QString freeSaveName();
    static bool savedFileExists(const QString& path);
    // Lists, in order, every typed save whose file is now in Save/.
    void recordFoundSaves();

    Clock& clock_;
    WindowSystem& windows_;
    QString folder_;
    Timer passTimer_;
    Timer limitTimer_;
    Timer lockTimer_;
    std::function<int()> random_;
    std::function<bool()> tryTakeLock_;
    qint64 runLimitMs_ = kRunLimit;
    bool waitingForLock_ = false;
    // This run follows another closer's, in the same shutdown.
    bool waitedForAnother_ = false;

    int entryCount_ = 1;
    QString itemKey_;  // the entry key of the last pass; empty before the first one
    QSet<int> usedNumbers_;
    QList<Save> pendingSaves_;  // typed, their files not yet seen
    WindowId lastWindow_ = 0;   // the window of the last pass
    QHash<WindowId, quint64> turnAt_;  // when each window last had its turn
    quint64 turns_ = 0;
    QHash<WindowId, int> closeRequests_;
    QHash<WindowId, OwnSaveAs> ownSaveAs_;  // never cancelled as a dialog left open
    QHash<WindowId, QString> unsaved_;      // windows that asked to save, with their titles
    QSet<WindowId> givenUp_;
    bool finished_ = false;
};

}  // namespace lumora
