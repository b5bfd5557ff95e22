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

// The real power alarms and the real shutdown road added to a main window with one of the links
// on its in-process UPS; the closer is recorded and its report is written by the test. Short
// timings: alarm delay 5 s, AC-failure and battery-low countdowns one minute each.
template <class LinkHarness>
class WithPowerAlarms : public LinkHarness {
public:
    WithPowerAlarms() {
        this->setIni("AlarmMessage", "CutACTimeMessage", "5");
        this->setIni("AlarmMessage", "BatteryTime", "1");
        this->setIni("AlarmMessage", "BatteryEndTime", "1");
        this->setIni("AlarmMessage", "ShutAlarmTimeMessage", "10");
        this->setIni("AlarmMessage", "BefoShutDownTime", "120");
        this->setIni("AlarmMessage", "AcInterruptlMessage", "Attention!! AC  Failed");
        this->setIni("AlarmMessage", "AcNormalMessage", "AC Recovered");
        this->setIni("AlarmMessage", "BatteryLowMessage", "Attention!! UPS Battery Low");
    }

    // The alarms plugged into the links, as the program does it.
    PowerAlarms& powerAlarms() {
        if (!power_) {
            this->links();
            power_ = new PowerAlarms(this->context, road, &this->form());
            power_->attach();
            plugSenders();
        }
        return *power_;
    }
    // Start-up and the first good status reply, with the alarms in place.
    void linkUp() {
        powerAlarms();
        this->connectAndPoll();
    }
    AcFailAlarmWindow* acFail() { return powerAlarms().acFailWindow(); }
    BatteryLowAlarmWindow* batteryLow() { return powerAlarms().batteryLowWindow(); }
    AcNormalNotice* notice() { return powerAlarms().acRecoveredNotice(); }

    // Moves time on in steps of 100 ms until the condition holds; false when it never did.
    bool advanceUntil(const std::function<bool()>& condition, qint64 limitMs) {
        for (qint64 waited = 0; waited <= limitMs; waited += 100) {
            if (condition()) return true;
            this->clock.advance(100);
        }
        return condition();
    }
    // The closer's finish: its result keys, the report last.
    void closerReports() {
        this->setIni("Schema", "Close", "0");
        this->setIni("Schema", "TarnixFlag", "1");
        this->setIni("Schema", "SaveList", "1");
        this->setIni("Schema", "ShutDown", "1");
    }
    int eventCount(const QString& text) const { return int(this->events().count(text)); }
    QStringList historyStatuses() const {
        QStringList out;
        for (const QString& row : this->historyRows()) out << row.section(u'|', 0, 0);
        return out;
    }
    QStringList closerStarts() const { return this->launcher.started; }
    QString closerPath() const { return road.closerPath(); }

    ShutdownRoad road{this->context};

protected:
    // Which objects carry the command on each link.
    std::function<void()> plugSenders;

private:
    PowerAlarms* power_ = nullptr;  // a child of the main window
};

// On the USB link; the serial link's bytes are recorded.
class AlarmHarness : public WithPowerAlarms<UsbHarness> {
public:
    static constexpr qint64 kPoll = UsbLink::kPollIntervalMs;

    AlarmHarness() {
        plugSenders = [this] {
            road.setCommandSender(LinkMode::Usb, &usbSender);
            road.setCommandSender(LinkMode::Serial, &serialSender);
        };
    }

    UsbShutdownCommandSender usbSender{*device, state.usb};
    RecordingCommandSender serialSender;
};

class AlarmFixture : public ::testing::Test, public AlarmHarness {};

}  // namespace lumora::test
