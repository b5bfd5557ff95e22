/*
 * Runs a main window with its USB link against an in-process UPS. A test scripts the UPS and the
 * settings, starts the window, then advances the clock; timers, labels, rows and recorded calls
 * show the outcome. Alarm and serial calls end in recorders that note them. The link set is built
 * at the first links() call from the device held then, so a replacement device has to be in place
 * before start().
 */
#pragma once

#include "AlarmWindows.h"
#include "Clock.h"
#include "FakeUsbDevice.h"
#include "MonitorFixture.h"
#include "SerialLinkSide.h"
#include "Timer.h"
#include "LiveStatusPanel.h"
#include "UpsLinkSet.h"
#include "UsbLink.h"

#include <memory>

namespace lumora::test {

// Every call of the alarm windows, with the time it came ("openAcFailAlarm@6300").
class RecordingAlarmWindows : public AlarmWindows {
public:
    explicit RecordingAlarmWindows(const Clock& clock) : clock_(clock) {}
    void openAcFailAlarm() override { note("openAcFailAlarm"); }
    void closeAcFailAlarm() override { note("closeAcFailAlarm"); }
    void showAcRecovered() override { note("showAcRecovered"); }
    void closeAcRecovered() override { note("closeAcRecovered"); }
    void showBatteryLowAlarm() override { note("showBatteryLowAlarm"); }
    void closeBatteryLowAlarm() override { note("closeBatteryLowAlarm"); }
    void closeAlarmsOnLinkLoss() override { note("closeAlarmsOnLinkLoss"); }
    void closeAlarmsOnLinkSwitch() override { note("closeAlarmsOnLinkSwitch"); }
    void selfTestNotRunning() override { note("selfTestNotRunning"); }

    // Parallel lists: note() appends to both, so times[i] is when calls[i] came.
    QStringList calls;
    QList<qint64> times;
    int count(const QString& name) const { return int(calls.count(name)); }
    // Time of the first call by that name, or -1 if it has not come; repeats do not change it.
    qint64 timeOf(const QString& name) const {
        const qsizetype i = calls.indexOf(name);
        return i < 0 ? -1 : times[i];
    }

private:
    void note(const char* name) {
        calls << QString::fromLatin1(name);
        times << clock_.now();
    }
    const Clock& clock_;
};

class RecordingSerialLink : public SerialLinkSide {
public:
    LinkStartResult startSerial(int comPort) override {
        calls << QStringLiteral("startSerial %1").arg(comPort);
        // Reports a failed start, so a test of the hand-over sees the calls made but gets no
        // running serial link.
        return {false, QStringLiteral("serial link not available yet")};
    }
    void closeSerialPortIfOpen() override { calls << "closeSerialPortIfOpen"; }
    void disconnectR232() override { calls << "disconnectR232"; }
    void stopSerialTimers() override { calls << "stopSerialTimers"; }
    HistoryValues historyValues() override { return HistoryValues::notAvailable(); }
    QStringList calls;
};

// A main window with the USB link on the in-process UPS, ComboPort "5".
class UsbHarness : public MonitorHarness {
public:
    UsbHarness() {
        setIni("Mscomm", "ComboPort", "5");
        context.alarms = &alarms;
        context.stopShutdownRoad = [this](MonitorContext::RoadStop why) {
            roadStops << (why == MonitorContext::RoadStop::LinkLost ? "LinkLost" : "LinkSwitched");
        };
    }
    // The links were built on the window, the device and the recorders, so they go before those
    // do.
    ~UsbHarness() { set_.reset(); }

    UpsLinkSet& links() {
        if (!set_) {
            set_ = std::make_unique<UpsLinkSet>(context, form(), *device, serial);
            context.links = set_.get();
        }
        return *set_;
    }
    UsbLink& usb() { return links().usb(); }
    // Start-up: the load steps, which run the start-up handshake.
    void start() {
        links();
        form().load();
    }
    Timer* timer(const char* name) { return form().findChild<Timer*>(QString::fromLatin1(name)); }
    bool on(const char* name) { return timer(name)->isEnabled(); }
    bool shown(const char* picture) {
        // isHidden() reads the picture's own flag, so it also answers in a window that has not
        // been shown, where isVisible() would be false.
        return !form().panel()->pictureNamed(QString::fromLatin1(picture))->isHidden();
    }
    QString label(const char* name) {
        return form().panel()->labelNamed(QString::fromLatin1(name))->text();
    }
    // Runs the UPS script line (it must be accepted).
    void ups(const char* line) { ASSERT_TRUE(device->script(QString::fromLatin1(line))) << line; }
    // From start-up to the first good poll.
    void connectAndPoll() {
        start();
        clock.advance(UsbLink::kPollIntervalMs);
    }
    UsbStatus& status() { return state.usb; }

    std::unique_ptr<FakeUsbDevice> device = std::make_unique<FakeUsbDevice>(clock);
    RecordingSerialLink serial;
    RecordingAlarmWindows alarms{clock};
    QStringList roadStops;

private:
    std::unique_ptr<UpsLinkSet> set_;
};

class UsbFixture : public ::testing::Test, public UsbHarness {};

}  // namespace lumora::test
