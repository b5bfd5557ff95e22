/*
 * Answers the two D-Bus calls according to a Behaviour copied at construction. Both slots log the
 * call before its reply goes out, so a caller that has its answer can look for the line in the
 * file at once.
 */
#include "FakeLogindManager.h"

#include <QDBusConnection>
#include <QFile>
#include <QVariant>
#include <cstdio>

FakeLogindManager::FakeLogindManager(const QString& logFile, const Behaviour& behaviour,
                                     QObject* parent)
    : QObject(parent), logFile_(logFile), behaviour_(behaviour) {}

QString FakeLogindManager::CanPowerOff() {
    log(QStringLiteral("CanPowerOff"));
    switch (behaviour_.replyForm) {
        case ReplyForm::Text:
            return behaviour_.canPowerOff;
        case ReplyForm::Number:
            // Stops QtDBus from sending the slot's return value, so the number sent by hand is the
            // one reply the caller gets.
            setDelayedReply(true);
            connection().send(message().createReply(QVariant(42)));
            return {};
        case ReplyForm::None:
            setDelayedReply(true);
            unanswered_ << message();
            return {};
    }
    return {};
}

void FakeLogindManager::PowerOff(bool interactive) {
    const QString call =
        QStringLiteral("PowerOff interactive=%1").arg(interactive ? "true" : "false");
    // Refusals are used up before powerOffFails counts: with 2 refusals and powerOffFails set,
    // calls one and two get AccessDenied and the third gets OperationInProgress.
    if (behaviour_.powerOffRefusals > 0) {
        --behaviour_.powerOffRefusals;
        log(call + QStringLiteral(" refused"));
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                       QStringLiteral("Interactive authentication required."));
        return;
    }
    log(call);
    if (behaviour_.powerOffFails) {
        sendErrorReply(QStringLiteral("org.freedesktop.login1.OperationInProgress"),
                       QStringLiteral("There's already a shutdown or sleep operation in progress"));
        return;
    }
    // What the real logind would do now, told to whoever watches (the demo's terminal).
    std::fprintf(stderr, "the computer would be powered off now\n");
    std::fflush(stderr);
}

void FakeLogindManager::log(const QString& line) const {
    // Opened anew for each line, as closing it on return flushes the line for a reader in another
    // process.
    QFile file(logFile_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(line.toUtf8() + '\n');
}
