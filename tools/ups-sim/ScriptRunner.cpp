/*
 * Queues script lines and runs them one after another until the queue is empty, a line quits or a
 * line asks for a wait; after a wait a single-shot timer calls runQueue again for the rest.
 */
#include "ScriptRunner.h"

#include <cstdio>

#include "CommandLog.h"
#include "ScriptCommand.h"

namespace lumora::sim {

ScriptRunner::ScriptRunner(UpsModel& ups, CommandLog& log, std::function<void()> quit,
                           QObject* parent)
    : QObject(parent), ups_(ups), log_(log), quit_(std::move(quit)) {
    wait_.setSingleShot(true);
    connect(&wait_, &QTimer::timeout, this, &ScriptRunner::runQueue);
}

void ScriptRunner::feed(const QString& line) {
    queue_ << line;
    // While the timer runs, a new line only joins the queue, so it cannot overtake the lines held
    // back.
    if (!wait_.isActive()) runQueue();
}

void ScriptRunner::runQueue() {
    while (!queue_.isEmpty()) {
        const QString line = queue_.takeFirst();
        const ScriptStep step = runScriptLine(ups_, line);
        const QByteArray text = line.trimmed().toUtf8();
        if (text.isEmpty() || text.startsWith('#')) continue;
        log_.write("script " + text +
                   (step.ok ? QByteArray() : " refused: " + step.error.toUtf8()));
        const QByteArray answer =
            step.ok ? "ok: " + text : "error: " + text + ": " + step.error.toUtf8();
        std::fputs(answer.constData(), stdout);
        std::fputc('\n', stdout);
        // Standard output to a pipe is usually buffered in blocks; without the flush a waiting
        // reader might not see the answer.
        std::fflush(stdout);
        if (step.quit) {
            quit_();
            return;
        }
        if (step.waitMs > 0) {
            wait_.start(step.waitMs);
            return;
        }
    }
}

}  // namespace lumora::sim
