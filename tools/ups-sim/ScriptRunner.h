#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace lumora::sim {

class CommandLog;
class UpsModel;

// Runs script lines in order, one source each (the script file, standard input): a "wait" holds
// back the lines after it. Every line is answered on standard output with "ok: LINE" or
// "error: LINE: WHY", so a test that writes a line can wait for its answer.
class ScriptRunner : public QObject {
    Q_OBJECT

public:
    ScriptRunner(UpsModel& ups, CommandLog& log, std::function<void()> quit,
                 QObject* parent = nullptr);

    void feed(const QString& line);

private:
    void runQueue();

    UpsModel& ups_;
    CommandLog& log_;
    std::function<void()> quit_;
    QStringList queue_;
    QTimer wait_;
};

}  // namespace lumora::sim
