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

// The closer's work: minimise the user's windows, then every two seconds bring the next one to
// the front, ask it to close, answer its save prompt and save an unsaved document into Save/
// under a fresh name; record every window in Tarnix.ini and report to the monitor through
// UpsConfigure.ini, the completion report ShutDown = "1" always last.
//
// The windows are taken from the window manager's list, each in turn, whether or not it takes
// the focus. Keys are only ever sent to a dialog of the window being closed. The run ends when no
// window is left to ask, or after a fixed bound whatever is still open, so the monitor always
// gets its report.
class CloserEngine : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPassInterval = 2000;
    static constexpr qint64 kRunLimit = 120000;
    static constexpr int kMaxTitleChars = 254;
    // How often one window is asked to close before it is left as it is.
    static constexpr int kMaxCloseRequests = 3;

    CloserEngine(Clock& clock, WindowSystem& windows, QString programFolder,
                 QObject* parent = nullptr);

    // Draws the number of a save name, 0 to 9999. By default a generator seeded from the clock.
    void setRandomSource(std::function<int()> source) { random_ = std::move(source); }
    // How long a run may take before it finishes with whatever is still open.
    void setRunLimit(qint64 ms) { runLimitMs_ = ms; }

    // Clears the last result, creates Save/, minimises all windows and starts the passes.
    void start();
    // For a closer that cannot reach the desktop: clears the last result and reports at once.
    void reportAtOnce();
    // Writes the result keys and the completion report; runs once, later calls do nothing.
    // Touches only files, never the window system, so it is safe from any way out.
    void finish();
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
    void clearResult();
    void pass();
    void runPass();
    // The window whose turn it is, or 0 when no window is left to ask.
    WindowId nextWindow();
    // Waits, and tells whether the run still goes on afterwards.
    bool wait(qint64 ms);
    // A path in Save/ whose number no file there and no save of this run uses; empty when every
    // number is taken.
    QString freeSaveName();
    static bool savedFileExists(const QString& path);
    // Lists the save of the last pass when its file is there.
    void recordPendingSave();

    Clock& clock_;
    WindowSystem& windows_;
    QString folder_;
    Timer passTimer_;
    Timer limitTimer_;
    std::function<int()> random_;
    qint64 runLimitMs_ = kRunLimit;

    int entryCount_ = 1;
    QString itemKey_;  // the entry key of the last pass; empty before the first one
    QSet<int> usedNumbers_;
    QString pendingSave_;  // the path typed in this pass, not yet listed
    QString pendingTitle_;
    QHash<WindowId, quint64> turnAt_;  // when each window last had its turn
    quint64 turns_ = 0;
    QHash<WindowId, int> closeRequests_;
    QSet<WindowId> givenUp_;
    bool finished_ = false;
};

}  // namespace lumora
