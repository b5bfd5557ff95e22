#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace lumora {

// Starts another program of the program folder by absolute path, without a shell, and does not
// wait for it. The started program lives on by itself (it outlives the monitor), but the monitor
// is told when it has ended and can end it.
class ProcessLauncher {
public:
    // Runs once, on the program's thread, after the started program has ended.
    using EndedHandler = std::function<void()>;
    // One started program; 0 is none.
    using ProgramId = quint64;

    virtual ~ProcessLauncher() = default;
    // The started program, or 0 when it could not be started. onEnded may be empty.
    virtual ProgramId startDetached(const QString& program, const QStringList& arguments = {},
                                    EndedHandler onEnded = {}) = 0;
    // Sends the signal (SIGTERM, SIGKILL) to a started program that has not ended; false when it
    // has ended or cannot be reached.
    virtual bool sendSignal(ProgramId program, int signal) = 0;
    // True when the launcher tells the end of every program it starts. One that cannot never
    // calls the ended handlers.
    virtual bool watchesEnds() const { return true; }
};

// The real one: a detached process, watched through a process descriptor (or, where the kernel
// has none, by looking every 100 ms whether it still runs).
class DetachedProcessLauncher : public ProcessLauncher {
public:
    DetachedProcessLauncher();
    ~DetachedProcessLauncher() override;
    ProgramId startDetached(const QString& program, const QStringList& arguments = {},
                            EndedHandler onEnded = {}) override;
    bool sendSignal(ProgramId program, int signal) override;

private:
    struct Running;
    QObject* watches_;  // parent of the watches of programs still running
    QList<Running*> running_;
    ProgramId lastId_ = 0;
};

// For tests: remembers each start and answers with a set result; endProgram(i) plays the end of
// the i-th program started; every signal sent is noted as (index, signal). It watches the ends
// of its programs only when a test says so.
class RecordingProcessLauncher : public ProcessLauncher {
public:
    ProgramId startDetached(const QString& program, const QStringList& arguments = {},
                            EndedHandler onEnded = {}) override {
        started << program;
        Q_UNUSED(arguments);
        endedHandlers << onEnded;
        ended << false;
        return result ? ProgramId(started.size()) : 0;
    }
    bool sendSignal(ProgramId program, int signal) override {
        const qsizetype index = qsizetype(program) - 1;
        if (index < 0 || index >= started.size() || ended[index]) return false;
        signalsSent << qMakePair(index, signal);
        if (onSignal) onSignal(index, signal);
        return true;
    }
    bool watchesEnds() const override { return watching; }
    void endProgram(qsizetype index) {
        if (index >= endedHandlers.size() || ended[index]) return;
        ended[index] = true;
        if (endedHandlers[index]) endedHandlers[index]();
    }
    QStringList started;
    QList<EndedHandler> endedHandlers;
    QList<bool> ended;
    QList<QPair<qsizetype, int>> signalsSent;
    // Runs as a signal is sent: a test may end the program in answer.
    std::function<void(qsizetype index, int signal)> onSignal;
    bool result = true;
    bool watching = false;
};

}  // namespace lumora
