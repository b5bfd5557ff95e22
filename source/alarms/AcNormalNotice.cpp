/*
 * Tells the user that utility power is back: loading the window re-arms the outage record, writes
 * the recovery rows at most once, calls off the AC-failure alarm and leaves a tick counter to
 * close it.
 */
#include "AcNormalNotice.h"

#include <QLabel>

#include "IniFile.h"
#include "MonitorContext.h"
#include "PowerAlarms.h"
#include "RecordStores.h"
#include "Timer.h"

namespace lumora {

const QString AcNormalNotice::kRecoveredText = QStringLiteral("AC Recovered!");

AcNormalNotice::AcNormalNotice(PowerAlarms& alarms, QWidget* owner)
    : AlarmWindow(alarms.context().clock, owner, QStringLiteral("frmAlarmAcNormal"),
                  QSize(333, 254), QStringLiteral("Image1"), QStringLiteral("Image2")),
      alarms_(alarms) {
    message_ = addTextLabel(QStringLiteral("LblAcNormal"), 56);
    closeTimer_ = addTimer(QStringLiteral("Timer2"), kCloseTickMs);
    connect(closeTimer_, &Timer::timeout, this, &AcNormalNotice::closeTick);
}

void AcNormalNotice::load() {
    MonitorContext& ctx = alarms_.context();
    AlarmFlags& flags = alarms_.flags();
    markLoaded();
    closeTimer_->start();
    showOnTop();
    // writeOutageRows() returns early while this flag is set, so without the reset the next outage
    // would go unrecorded.
    flags.acFailLogged = false;
    showAlarmText(message_, ReadIni(ctx.iniPath(), "AlarmMessage", "AcNormalMessage", ""));
    blinkTimer()->start();
    if (!flags.acNormalLogged) {
        ctx.records.AppendEventRow(kRecoveredText);
        flags.acNormalLogged = true;
        ctx.records.WriteHistoryRow(alarms_.linkHistoryValues(), kRecoveredText,
                                    HistoryPlacement::ThroughRing);
    }
    alarms_.stopAlarmDelays();
    alarms_.closeAcFailAlarm();
    ticks_ = 0;
}

void AcNormalNotice::closeTick() {
    // Ticks 1 to 8 raise the count from 0 to 8; tick 9 finds 8 < 8 false and closes the window.
    if (ticks_ < kTicksBeforeClose) {
        ++ticks_;
        return;
    }
    unload();
}

}  // namespace lumora
