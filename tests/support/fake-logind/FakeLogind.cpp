/*
 * Runs the fake-logind program as a child process and turns an Answers value into its command
 * line. start() succeeds once the child has printed its ready line; from then on the child logs
 * the calls it receives to calls.log in this object's temporary folder. calls() reads that file
 * and not the process, so the list can still be read after stop().
 */
#include "FakeLogind.h"

#include <QFile>

#include "PrivateBus.h"

namespace lumora::test {

namespace {
constexpr int kStartTimeoutMs = 10000;
}

FakeLogind::~FakeLogind() {
    stop();
}

bool FakeLogind::start(const PrivateBus& bus, const Answers& answers, QString* error) {
    if (!bus.isRunning()) {
        *error = QStringLiteral("no private bus: ") + bus.error();
        return false;
    }
    QStringList arguments{
        QStringLiteral("--address"),       bus.address(),
        QStringLiteral("--log"),           folder_.filePath(QStringLiteral("calls.log")),
        QStringLiteral("--can-power-off"), answers.canPowerOff,
        QStringLiteral("--reply-form"),    answers.replyForm};
    if (answers.powerOffFails) arguments << QStringLiteral("--power-off-fails");
    arguments << QStringLiteral("--refuse-power-off") << QString::number(answers.powerOffRefusals);
    endWithParent(process_);
    process_.start(QStringLiteral(LUMORA_FAKE_LOGIND), arguments);
    QByteArray output;
    // The output is collected because the line may arrive in pieces, such as "rea" and then
    // "dy\n". The wait also returns false when the child exits, so an early failure is reported
    // without the full delay.
    while (!output.contains("ready\n") && process_.waitForReadyRead(kStartTimeoutMs)) {
        output += process_.readAllStandardOutput();
    }
    if (!output.contains("ready\n")) {
        *error = QStringLiteral("fake-logind did not come up: ") +
                 QString::fromUtf8(process_.readAllStandardError());
        return false;
    }
    return true;
}

void FakeLogind::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(kStartTimeoutMs);
}

QStringList FakeLogind::calls() const {
    QFile file(folder_.filePath(QStringLiteral("calls.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace lumora::test
