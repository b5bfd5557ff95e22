/*
 * Asks systemd-logind over D-Bus whether the machine may be powered off, and tells it to do so.
 * Both public methods go through callLogind, which blocks for at most the object's timeout and
 * turns a bus failure into a PowerResult with a readable text. canPowerOff then also judges the
 * content of the answer. powerOff does not repeat that question, so a caller that wants the check
 * makes it first.
 */
#include "LogindPowerControl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QVariant>

namespace lumora {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Texts from the bus end up in the event log; a runaway answer must not flood it.
QString boundedText(const QString& text) {
    constexpr qsizetype kMaxLength = 200;
    // The limit counts the text without its dots: 200 characters pass unchanged, 201 become 200
    // plus "...".
    if (text.size() <= kMaxLength) return text;
    return text.left(kMaxLength) + QStringLiteral("...");
}

PowerResult failure(const QString& error) {
    return PowerResult{false, error};
}

// One blocking call with a bounded wait. QDBus::Block rather than BlockWithGui: no timer or
// click of the program may run in the middle of the power-off request.
PowerResult callLogind(const QString& method, const QList<QVariant>& arguments, int timeoutMs,
                       QDBusMessage* reply) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return failure(QStringLiteral("The system bus cannot be reached: %1")
                           .arg(boundedText(bus.lastError().message())));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    *reply = bus.call(call, QDBus::Block, timeoutMs);
    // A call that outlasts timeoutMs also ends here, since Qt reports the expiry as an error
    // message.
    if (reply->type() == QDBusMessage::ErrorMessage) {
        // The three texts go into one arg call, so a "%1" inside an error text from the bus is not
        // taken for a placeholder.
        return failure(
            QStringLiteral("logind %1 failed: %2: %3")
                .arg(method, boundedText(reply->errorName()), boundedText(reply->errorMessage())));
    }
    // An invalid message is neither error nor reply; without this test it would count as success.
    if (reply->type() != QDBusMessage::ReplyMessage) {
        return failure(QStringLiteral("logind %1 gave no answer").arg(method));
    }
    return PowerResult{true, {}};
}

}  // namespace

LogindPowerControl::LogindPowerControl(int timeoutMs) : timeoutMs_(timeoutMs) {}

PowerResult LogindPowerControl::canPowerOff() {
    QDBusMessage reply;
    const PowerResult called = callLogind(QStringLiteral("CanPowerOff"), {}, timeoutMs_, &reply);
    if (!called.ok) return called;

    const QList<QVariant> values = reply.arguments();
    // The size is tested first because first() needs a non-empty list. The type is tested because
    // toString would also turn a number or a boolean into text.
    if (values.size() != 1 || values.first().metaType().id() != QMetaType::QString) {
        return failure(QStringLiteral("logind CanPowerOff gave an answer that is not a text"));
    }
    const QString answer = values.first().toString();
    if (answer == QLatin1String("yes")) return PowerResult{true, {}};
    if (answer == QLatin1String("no")) {
        return failure(
            QStringLiteral("logind does not allow this user to power off (%1)").arg(answer));
    }
    if (answer == QLatin1String("challenge")) {
        return failure(
            QStringLiteral("logind asks for authentication before power-off, which an unattended "
                           "shutdown cannot give (%1)")
                .arg(answer));
    }
    if (answer == QLatin1String("na")) {
        return failure(
            QStringLiteral("Power-off is not available on this machine (%1)").arg(answer));
    }
    // An unlisted answer counts as a refusal, and is shortened because its length is unknown.
    return failure(QStringLiteral("logind CanPowerOff gave an unknown answer: \"%1\"")
                       .arg(boundedText(answer)));
}

PowerResult LogindPowerControl::powerOff() {
    QDBusMessage reply;
    // The reply's content is not read: ok means that logind accepted the request, not that the
    // machine is already off.
    return callLogind(QStringLiteral("PowerOff"), {QVariant(false)}, timeoutMs_, &reply);
}

}  // namespace lumora
