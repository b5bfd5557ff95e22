/*
 * Sets up a main window for tests of scheduled shutdowns, with time under the test's control. The
 * helpers write schedule keys to the ini file, a test starts one of the named timers and advances
 * the clock, and warning() or the road shows what the checks made of it. Each link has its own
 * recording sender, so a test can tell which link a command took.
 */
#pragma once

#include <QLabel>
#include <QToolButton>

#include "MonitorFixture.h"
#include "ScheduleChecks.h"
#include "ScheduleWarningWindow.h"
#include "ShutdownRoad.h"
#include "Timer.h"
#include "UpsCommandSender.h"

namespace lumora::test {

class SentCommands : public UpsCommandSender {
public:
    bool canSend() const override { return true; }
    bool sendShutdownCommand(const QByteArray& nineBytes) override {
        sent << nineBytes;
        return true;
    }
    QByteArrayList sent;
};

// A main window with the four check timers the links own, the real checks, warning and road,
// on a virtual clock set to a known weekday (Wednesday 2026-03-11, 12:00:00).
class ScheduleFixture : public ::testing::Test, public MonitorHarness {
public:
    static inline const QDate kToday{2026, 3, 11};  // a Wednesday: weekly slot 3

    ScheduleFixture() {
        clock.setWallTime(QDateTime(kToday, QTime(12, 0, 0)));
        for (const char* name :
             {"T_Everyday", "T_Specialday", "SchemaEveryTime", "SchemaSpecialTime"}) {
            // With an interval of 100 ms, clock.advance(100) after start() is enough for one tick.
            // The form is the parent because timer() searches only its direct children.
            auto* t = new Timer(clock, 100, &form());
            t->setObjectName(QString::fromLatin1(name));
        }
        road.setCommandSender(LinkMode::Usb, &usb);
        road.setCommandSender(LinkMode::Serial, &serial);
        checks = installScheduleChecks(form(), context, road);
    }

    Timer* timer(const char* name) {
        return form().findChild<Timer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }
    // Wraps at midnight, as only a time of day is returned: at noon at(30) gives 12:00:30, but
    // late in the evening the result may belong to the next day.
    QString at(int secondsFromNow) const {
        return clock.wallNow().time().addSecs(secondsFromNow).toString("HH:mm:ss");
    }
    void weekly(int k, const QString& shutTime, const QString& flag = "1") {
        setIni("Schema", QStringLiteral("SchemaEveryShutFlag%1").arg(k), flag);
        setIni("Schema", QStringLiteral("SchemaEveryShutTime%1").arg(k), shutTime);
    }
    void special(int k, const QString& date, const QString& shutTime) {
        setIni("Schema", QStringLiteral("SchemaSpecialShutFlag%1").arg(k), "1");
        setIni("Schema", QStringLiteral("SchemaSpecialShutYear%1").arg(k), date);
        setIni("Schema", QStringLiteral("SchemaSpecialShutTime%1").arg(k), shutTime);
    }
    void restore(const QString& prefix, int k, const QString& time) {
        setIni("Schema", QStringLiteral("%1RebootFlag%2").arg(prefix).arg(k), "1");
        setIni("Schema", QStringLiteral("%1RebootTime%2").arg(prefix).arg(k), time);
    }
    // Today's weekly shutdown in the given seconds, with a lead of a minute: the warning opens.
    void warnOfWeeklyShutdownIn(int seconds) {
        // The warning needs a value of at most 60: 30 gives 12:00:30, already within the lead,
        // while 90 gives 12:01:30, whose lead begins at 12:00:30, after the single tick made here.
        setIni("AlarmMessage", "ShutTimeMessage", "1");
        weekly(3, at(seconds));
        timer("T_Everyday")->start();
        clock.advance(100);
    }
    ScheduleWarningWindow* warning() const { return checks->warning(); }
    bool warningVisible() const { return warning() && warning()->isVisible(); }

    ShutdownRoad road{context};
    SentCommands usb;
    SentCommands serial;
    ScheduleChecks* checks = nullptr;
};

}  // namespace lumora::test
