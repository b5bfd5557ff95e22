#include "ScheduleWarningWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <algorithm>

#include "Clock.h"
#include "IniFile.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "RecordStores.h"
#include "ScheduleChecks.h"
#include "ShutdownCommand.h"
#include "ShutdownRoad.h"
#include "Timer.h"
#include "serial/SerialDisplay.h"

namespace lumora {

using namespace ScheduleStore;

const QString ScheduleWarningWindow::kWarningEvent =
    QStringLiteral(" Schedule Setting Time Up Warning");
const QString ScheduleWarningWindow::kWarningStatus =
    QStringLiteral("Schedule Setting Time Up Warning");
const QString ScheduleWarningWindow::kRelieveText =
    QStringLiteral(" Schedule Setting Time Up Relieve");

ScheduleWarningWindow::ScheduleWarningWindow(ScheduleChecks& checks)
    : AlarmWindow(checks.context().clock, nullptr, QStringLiteral("frmSchemaAlrm"), QSize(333, 254),
                  QStringLiteral("Image2"), QStringLiteral("Image1")),
      checks_(checks) {
    // A warning, not an alarm: other windows may cover it.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    setWindowTitle(QStringLiteral("Form1"));
    auto* heading = addTextLabel(QStringLiteral("Label1"), 64);
    heading->setText(QStringLiteral("Schedule Setting Time Up Warning......."));
    // The heading wraps at larger text sizes: it takes the lines it needs and the countdown
    // stands below it.
    heading->resize(heading->width(),
                    std::max(heading->height(), heading->heightForWidth(heading->width())));
    countdownText_ = addTextLabel(QStringLiteral("Label2"), heading->geometry().bottom() + 1);
    reshow_ = addTimer(QStringLiteral("Timer2"), kReshowAfterMs);
    connect(reshow_, &Timer::timeout, this, [this] {
        reshow_->stop();
        show();
    });
    // Timer1 blinks the sign first (AlarmWindow), then counts down.
    connect(blinkTimer(), &Timer::timeout, this, &ScheduleWarningWindow::countdownTick);
}

void ScheduleWarningWindow::open(const ScheduleSlot& slot) {
    if (!isLoaded()) {
        slot_ = slot;
        MonitorContext& ctx = checks_.context();
        markLoaded();
        checks_.setAlarmShown(true);
        ctx.records.AppendEventRow(kWarningEvent);
        writeHistory(kWarningStatus);
        blinkTimer()->start();
    }
    showOnTop();
}

void ScheduleWarningWindow::writeHistory(const QString& status) {
    const MonitorState& state = checks_.context().state;
    const HistoryValues values = state.isUsb() ? HistoryValues::usbForm(state.usb.historyTexts())
                                               : SerialDisplay::historyValues(state.serial.status);
    checks_.context().records.WriteHistoryRow(values, status, HistoryPlacement::ThroughRing);
}

void ScheduleWarningWindow::okClicked() {
    hide();
    reshow_->start();
}

void ScheduleWarningWindow::closeEvent(QCloseEvent* event) {
    // Only the end of the countdown or a saved schedule closes the warning: a close from the
    // window manager would hide it until the shutdown.
    event->ignore();
}

int ScheduleWarningWindow::secondsLeft() const {
    return secondsUntil(slot_.at, clock_.wallNow());
}

void ScheduleWarningWindow::countdownTick() {
    const int seconds = secondsLeft();
    countdownText_->setText(QStringLiteral("System ShutDown After ") + QString::number(seconds) +
                            QStringLiteral(" Seconds"));
    // Both links end at 0 or below: a tick that comes late (the program was busy or suspended
    // past the shut second, even past midnight) still shuts down for this slot at once instead of
    // leaving the warning open for good.
    if (seconds <= 0) countdownEnded();
}

void ScheduleWarningWindow::countdownEnded() {
    MonitorContext& ctx = checks_.context();
    const ScheduleSlot slot = slot_;
    ctx.state.serial.AcFailAlarmArmed = true;

    // When the UPS is to restore power; a restore time that cannot be read means no restore.
    std::optional<QDateTime> restoreAt;
    const QString ini = ctx.iniPath();
    const auto slotKey = [&](ScheduleField field) {
        return ReadIni(ini, kSection, key(slot.family, field, slot.k), QString());
    };
    if (flagIsOne(slotKey(ScheduleField::RebootFlag)))
        if (const auto time = parseTime(slotKey(ScheduleField::RebootTime))) {
            std::optional<QDate> date;
            if (slot.family == ScheduleFamily::Special)
                date = parseDate(slotKey(ScheduleField::RebootYear));
            restoreAt = restartAt(slot.at, *time, date);
        }
    const QString befo =
        ReadIni(ini, QStringLiteral("AlarmMessage"), QStringLiteral("BefoShutDownTime"), QString());
    // The restore minutes count from the moment the command goes out, after the closer is done.
    const auto command = [&ctx, befo, restoreAt] {
        const std::optional<int> minutes =
            restoreAt ? restoreMinutes(*restoreAt, ctx.clock.wallNow()) : std::nullopt;
        return BuildScheduleCommands(befo, minutes);
    };

    ShutdownRoad& road = checks_.road();
    closeWarning(Closing::CountdownEnded);  // deletes this window later; the references above stay
    road.begin(command(), command);
}

void ScheduleWarningWindow::closeWarning(Closing how) {
    if (!isLoaded()) return;
    closing_ = how;
    unload();
}

void ScheduleWarningWindow::onUnload() {
    RecordStores& records = checks_.context().records;
    records.AddMonthRecord(QStringLiteral("Schedule Down"));
    // Relief is a warning called off before its end; the end itself is no relief.
    if (closing_ == Closing::CalledOff && secondsLeft() != 0) {
        records.AppendEventRow(kRelieveText);
        writeHistory(kRelieveText);
    }
}

}  // namespace lumora
