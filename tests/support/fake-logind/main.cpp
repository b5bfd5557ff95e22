// A stand-in for systemd-logind on a private bus, for the tests and for scripts/run's demo. It
// never touches the system bus: it connects only to the address it is given. An accepted PowerOff
// prints "the computer would be powered off now" on standard error.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>

#include "FakeLogindManager.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption address(QStringLiteral("address"), "Bus address.", "address");
    const QCommandLineOption logFile(QStringLiteral("log"), "Call log file.", "file");
    const QCommandLineOption canPowerOff(QStringLiteral("can-power-off"), "Answer to CanPowerOff.",
                                         "answer", "yes");
    const QCommandLineOption replyForm(QStringLiteral("reply-form"),
                                       "CanPowerOff reply: text, number or none.", "form", "text");
    const QCommandLineOption powerOffFails(QStringLiteral("power-off-fails"),
                                           "PowerOff answers with an error.");
    const QCommandLineOption refusals(QStringLiteral("refuse-power-off"),
                                      "The first N PowerOff calls are refused.", "N", "0");
    parser.addOptions({address, logFile, canPowerOff, replyForm, powerOffFails, refusals});
    parser.process(app);
    if (!parser.isSet(address) || !parser.isSet(logFile)) {
        std::fprintf(stderr, "fake-logind: --address and --log are needed\n");
        return 2;
    }

    FakeLogindManager::Behaviour behaviour;
    behaviour.canPowerOff = parser.value(canPowerOff);
    const QString form = parser.value(replyForm);
    if (form == QLatin1String("number")) {
        behaviour.replyForm = FakeLogindManager::ReplyForm::Number;
    } else if (form == QLatin1String("none")) {
        behaviour.replyForm = FakeLogindManager::ReplyForm::None;
    }
    behaviour.powerOffFails = parser.isSet(powerOffFails);
    behaviour.powerOffRefusals = parser.value(refusals).toInt();

    QDBusConnection bus =
        QDBusConnection::connectToBus(parser.value(address), QStringLiteral("fake-logind"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake-logind: cannot connect: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    FakeLogindManager manager(parser.value(logFile), behaviour);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                            QDBusConnection::ExportAllSlots)) {
        std::fprintf(stderr, "fake-logind: cannot register the object\n");
        return 1;
    }
    // A stand-in of the previous test may just have been killed; the bus frees its name a moment
    // later, so keep asking for a while.
    const QDeadlineTimer deadline(10000);
    while (!bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "fake-logind: cannot own the name: %s\n",
                         qPrintable(bus.lastError().message()));
            return 1;
        }
        QThread::msleep(50);
    }
    // The test waits for this line before it calls.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
