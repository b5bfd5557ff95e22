/*
 * Starts a dbus-daemon on a socket in a temporary folder and can make it the system bus of this
 * process. The constructor does the whole start: it writes the configuration, launches the daemon
 * and reads the address the daemon prints. A failure leaves address_ empty and the reason in
 * error_, and isRunning() goes by the address alone. becomeSystemBus() and isSystemBus() belong
 * together: the first sets the variable, the second proves that it took effect.
 */
#include "PrivateBus.h"

#include <sys/prctl.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <csignal>

namespace lumora::test {

namespace {

constexpr int kStartTimeoutMs = 10000;

// Asks the bus driver for the id of the daemon behind a connection. An empty result means failure,
// and error is written only then.
QString busId(const QDBusConnection& bus, QString* error) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kStartTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = reply.errorMessage();
        return {};
    }
    return reply.arguments().first().toString();
}

}  // namespace

void endWithParent(QProcess& process) {
    // Runs in the child between fork and exec, and the setting survives the exec. It acts on later
    // starts only, so call this before start(). Linux ties the signal to the thread that started
    // the child, so that thread must live as long as the child is needed.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

PrivateBus::PrivateBus() {
    if (!folder_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the bus");
        return;
    }
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write ") + config;
        return;
    }
    file.write(
        QStringLiteral(
            R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>lumora-test</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(folder_.filePath(QStringLiteral("bus")))
            .toUtf8());
    // Flushes the configuration to disk before the daemon reads it.
    file.close();

    endWithParent(daemon_);
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("dbus-daemon does not start: ") + daemon_.errorString();
        return;
    }
    QByteArray line;
    while (!line.contains('\n') && daemon_.waitForReadyRead(kStartTimeoutMs)) {
        line += daemon_.readAllStandardOutput();
    }
    address_ = QString::fromUtf8(line).trimmed();
    // No output at all fails this test too. Clearing address_ afterwards keeps isRunning() false.
    if (!address_.startsWith(QLatin1String("unix:"))) {
        error_ = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromUtf8(daemon_.readAllStandardError());
        address_.clear();
    }
}

PrivateBus::~PrivateBus() {
    if (daemon_.state() == QProcess::NotRunning) return;
    // The daemon has to be gone before folder_, which holds its socket, is removed.
    daemon_.kill();
    daemon_.waitForFinished(kStartTimeoutMs);
}

void PrivateBus::becomeSystemBus() const {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
}

bool PrivateBus::isSystemBus(QString* why) const {
    if (!isRunning()) {
        *why = QStringLiteral("the private bus does not run: ") + error_;
        return false;
    }
    // The variable alone proves little: Qt opens the system bus connection once and keeps it, so
    // one made before becomeSystemBus() still leads to the old bus. Hence the comparison of ids
    // below.
    if (qgetenv("DBUS_SYSTEM_BUS_ADDRESS") != address_.toUtf8()) {
        *why = QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS does not name the private bus");
        return false;
    }
    QString error;
    const QDBusConnection system = QDBusConnection::systemBus();
    const QString systemId = system.isConnected() ? busId(system, &error) : QString();
    const QDBusConnection direct =
        QDBusConnection::connectToBus(address_, QStringLiteral("lumora-private-bus-check"));
    const QString privateId = busId(direct, &error);
    QDBusConnection::disconnectFromBus(QStringLiteral("lumora-private-bus-check"));
    // The test for an empty id matters when both queries fail, since two empty ids would compare
    // as equal.
    if (systemId.isEmpty() || systemId != privateId) {
        *why = QStringLiteral("the system bus of this process is not the private bus (%1 / %2) %3")
                   .arg(systemId, privateId, error);
        return false;
    }
    return true;
}

}  // namespace lumora::test
