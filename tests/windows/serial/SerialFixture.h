#pragma once

#include <functional>
#include <memory>

#include "AlarmWindows.h"
#include "Clock.h"
#include "FakeSerialPort.h"
#include "FakeUsbDevice.h"
#include "MonitorFixture.h"
#include "SerialReplies.h"
#include "Timer.h"
#include "serial/SerialAlarmWindows.h"
#include "serial/SerialLink.h"
#include "serial/SerialQueries.h"
#include "usb/UpsLinkSet.h"

namespace lumora::test {

// Every call of the alarm windows, with the time it came ("openAcFailAlarm@6300"). It also does
// to the serial latches what the real windows do when they load and close, since the status
// evaluation relies on that within the same reply.
class RecordingSerialAlarms : public AlarmWindows, public SerialAlarmWindows {
public:
    RecordingSerialAlarms(const Clock& clock, SerialLinkState& state)
        : clock_(clock), state_(state) {}

    void openAcFailAlarm() override {
        note("openAcFailAlarm");
        acFailLoaded = true;
    }
    void closeAcFailAlarm() override {
        note("closeAcFailAlarm");
        acFailLoaded = false;
    }
    void showAcRecovered() override { note("showAcRecovered"); }
    void closeAcRecovered() override { note("closeAcRecovered"); }
    void showBatteryLowAlarm() override {
        note("showBatteryLowAlarm");
        state_.AcFailAlarmArmed = true;  // its load
    }
    void closeBatteryLowAlarm() override {
        note("closeBatteryLowAlarm");
        state_.AcFailAlarmArmed = false;  // its closing
    }
    void closeAlarmsOnLinkLoss() override { note("closeAlarmsOnLinkLoss"); }
    void closeAlarmsOnLinkSwitch() override { note("closeAlarmsOnLinkSwitch"); }
    void selfTestNotRunning() override { note("selfTestNotRunning"); }
    void openAcRecoveredNotice() override { note("openAcRecoveredNotice"); }
    bool acFailAlarmLoaded() const override { return acFailLoaded; }

    int count(const QString& name) const { return int(calls.count(name)); }
    qint64 timeOf(const QString& name) const {
        const qsizetype i = calls.indexOf(name);
        return i < 0 ? -1 : times[i];
    }

    QStringList calls;
    QList<qint64> times;
    bool acFailLoaded = false;

private:
    void note(const char* name) {
        calls << QString::fromLatin1(name);
        times << clock_.now();
    }
    const Clock& clock_;
    SerialLinkState& state_;
};

// The scripted port, also noting when each write went out.
class TimedFakePort : public FakeSerialPort {
public:
    explicit TimedFakePort(Clock& clock) : FakeSerialPort(clock), clock_(clock) {}
    SerialPortResult write(const QByteArray& bytes) override {
        if (isOpen())
            sentAt << QStringLiteral("%1@%2")
                          .arg(QString::fromLatin1(bytes.trimmed()))
                          .arg(clock_.now());
        return FakeSerialPort::write(bytes);
    }
    QStringList sentAt;  // "I@2000"

private:
    Clock& clock_;
};

// A main window with the serial link on a scripted port, ComboPort "1", and the USB link beside
// it for the hand-over. The UPS answers every query at once until told otherwise.
class SerialHarness : public MonitorHarness {
public:
    // From start-up: the first identification tick, its replies read, the first status reply read.
    static constexpr qint64 kFirstReadAt = 2000 + 2000 + 300 + 1000;
    static constexpr qint64 kFirstStatusReadAt = kFirstReadAt + 4000 + 1000;

    SerialHarness();
    ~SerialHarness();

    UpsLinkSet& links();
    SerialLink& serial();
    // Start-up: the load steps, which open the port and start the chain.
    void start();
    // From start-up to the first status reply evaluated.
    void connectAndPoll();
    // The UPS's answers.
    void answerIdentification(const QByteArray& read);
    void answerStatus(const QByteArray& reply);
    void answerStatus(const StatusFields& fields) { answerStatus(fields.reply()); }
    // Runs status polls until n replies have been read (one every 4 s).
    void polls(int n) { clock.advance(n * SerialLink::kStatusIntervalMs); }
    // Moves the clock in small steps until done() holds or maxMs have passed; true when it held.
    bool runUntil(const std::function<bool()>& done, qint64 maxMs = 30'000);

    Timer* timer(const char* name) { return form().findChild<Timer*>(QString::fromLatin1(name)); }
    bool on(const char* name) { return timer(name)->isEnabled(); }
    bool shown(const char* picture);
    QString label(const char* name);
    SerialLinkState& s() { return state.serial; }

    // How often a query went out.
    int sent(SerialQuery query) const;

    TimedFakePort port{clock};
    std::unique_ptr<FakeUsbDevice> usbDevice = std::make_unique<FakeUsbDevice>(clock);
    RecordingSerialAlarms alarms{clock, state.serial};

private:
    SerialLink* serial_ = nullptr;
    std::unique_ptr<UpsLinkSet> set_;
};

class SerialFixture : public ::testing::Test, public SerialHarness {};

}  // namespace lumora::test
