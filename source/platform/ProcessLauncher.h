#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

// Starts another program of the program folder by absolute path, without a shell, and does not
// wait for it.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual bool startDetached(const QString& program, const QStringList& arguments = {}) = 0;
};

class DetachedProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments = {}) override;
};

// For tests: remembers each start and answers with a set result.
class RecordingProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments = {}) override {
        started << program;
        Q_UNUSED(arguments);
        return result;
    }
    QStringList started;
    bool result = true;
};

}  // namespace lumora
