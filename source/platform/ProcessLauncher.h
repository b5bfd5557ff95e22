#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace lumora {

// Starts another program of the program folder by absolute path, without a shell, and does not
// wait for it. The started program lives on by itself (it outlives the monitor), but the monitor
// can be told when it has ended.
class ProcessLauncher {
public:
    // Runs once, on the program's thread, after the started program has ended.
    using EndedHandler = std::function<void()>;

    virtual ~ProcessLauncher() = default;
    // onEnded may be empty. A launcher that cannot watch the program never calls it.
    virtual bool startDetached(const QString& program, const QStringList& arguments = {},
                               EndedHandler onEnded = {}) = 0;
};

// The real one: a detached process, watched through a process descriptor where the kernel has
// them.
class DetachedProcessLauncher : public ProcessLauncher {
public:
    DetachedProcessLauncher();
    ~DetachedProcessLauncher() override;
    bool startDetached(const QString& program, const QStringList& arguments = {},
                       EndedHandler onEnded = {}) override;

private:
    QObject* watches_;  // parent of the watches of programs still running
};

// For tests: remembers each start and answers with a set result; endProgram(i) plays the end of
// the i-th program started.
class RecordingProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments = {},
                       EndedHandler onEnded = {}) override {
        started << program;
        Q_UNUSED(arguments);
        endedHandlers << onEnded;
        return result;
    }
    void endProgram(qsizetype index) {
        if (index < endedHandlers.size() && endedHandlers[index]) endedHandlers[index]();
    }
    QStringList started;
    QList<EndedHandler> endedHandlers;
    bool result = true;
};

}  // namespace lumora
