#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lumora::test {

// A dbus-daemon of the test's own, listening on a unix socket in a temporary folder, with a
// policy that allows everything and no service activation. Stopped when the object goes.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    QString error() const { return error_; }

    // Points DBUS_SYSTEM_BUS_ADDRESS of this process at the daemon; must happen before the first
    // QDBusConnection::systemBus() of the process.
    void becomeSystemBus() const;
    // Whether QDBusConnection::systemBus() of this process really is this daemon (the two report
    // the same bus id). Tests that could power something off refuse to run otherwise.
    bool isSystemBus(QString* why) const;

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QString error_;
};

// Lets a child process die with the test process, so that no daemon outlives a crashed test.
void endWithParent(QProcess& process);

}  // namespace lumora::test
