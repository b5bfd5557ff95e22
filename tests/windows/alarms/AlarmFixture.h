#pragma once

#include <QLabel>
#include <QToolButton>
#include <functional>

#include "AcFailAlarmWindow.h"
#include "AcNormalNotice.h"
#include "BatteryLowAlarmWindow.h"
#include "PowerAlarms.h"
#include "RoadRecorders.h"
#include "ShutdownRoad.h"
#include "UsbFixture.h"
#include "UsbShutdownCommandSender.h"

namespace lumora::test {

// The main window with the USB link on the in-process UPS, the real power alarms and the real
// shutdown road; the closer is recorded and its report is written by the test. Short timings:
// alarm delay 5 s, AC-failure and battery-low countdowns one minute each.
class AlarmHarness : public UsbHarness {
public:
    static constexpr qint64 kPoll = UsbLink::kPollIntervalMs;

    AlarmHarness() {
        setIni("AlarmMessage", "CutACTimeMessage", "5");
        setIni("AlarmMessage", "BatteryTime", "1");
        setIni("AlarmMessage", "BatteryEndTime", "1");
        setIni("AlarmMessage", "ShutAlarmTimeMessage", "10");
        setIni("AlarmMessage", "BefoShutDownTime", "120");
        setIni("AlarmMessage", "AcInterruptlMessage", "Attention!! AC  Failed");
        setIni("AlarmMessage", "AcNormalMessage", "AC Recovered");
        setIni("AlarmMessage", "BatteryLowMessage", "Attention!! UPS Battery Low");
    }

    // The alarms plugged into the links, as the program does it.
    PowerAlarms& powerAlarms() {
        if (!power_) {
            links();
            power_ = new PowerAlarms(context, road, &form());
            power_->attach();
            road.setCommandSender(LinkMode::Usb, &usbSender);
            road.setCommandSender(LinkMode::Serial, &serialSender);
        }
        return *power_;
    }
    // Start-up and the first good poll, with the alarms in place.
    void linkUp() {
        powerAlarms();
        connectAndPoll();
    }
    AcFailAlarmWindow* acFail() { return powerAlarms().acFailWindow(); }
    BatteryLowAlarmWindow* batteryLow() { return powerAlarms().batteryLowWindow(); }
    AcNormalNotice* notice() { return powerAlarms().acRecoveredNotice(); }

    // Moves time on in steps of 100 ms until the condition holds; false when it never did.
    bool advanceUntil(const std::function<bool()>& condition, qint64 limitMs) {
        for (qint64 waited = 0; waited <= limitMs; waited += 100) {
            if (condition()) return true;
            clock.advance(100);
        }
        return condition();
    }
    // The closer's finish: its result keys, the report last.
    void closerReports() {
        setIni("Schema", "Close", "0");
        setIni("Schema", "TarnixFlag", "1");
        setIni("Schema", "SaveList", "1");
        setIni("Schema", "ShutDown", "1");
    }
    int eventCount(const QString& text) const { return int(events().count(text)); }
    QStringList historyStatuses() const {
        QStringList out;
        for (const QString& row : historyRows()) out << row.section(u'|', 0, 0);
        return out;
    }
    QStringList closerStarts() const { return launcher.started; }
    QString closerPath() const { return road.closerPath(); }

    ShutdownRoad road{context};
    UsbShutdownCommandSender usbSender{*device, state.usb};
    // The serial link's sender is the serial chain's; here the bytes are recorded.
    RecordingCommandSender serialSender;

private:
    PowerAlarms* power_ = nullptr;  // a child of the main window
};

class AlarmFixture : public ::testing::Test, public AlarmHarness {};

}  // namespace lumora::test
