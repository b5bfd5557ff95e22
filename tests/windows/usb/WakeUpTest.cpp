// How often the idle monitor wakes: the status poll and the history sample share the wake-ups
// of the shown window's clock, and of each other while the window is hidden; the first poll
// after a connect does not wait for them.

#include "SerialFixture.h"
#include "UsbFixture.h"

using namespace lumora;
using namespace lumora::test;

namespace {

struct Counted {
    int shown = 0;
    int hidden = 0;
};

// Wake-ups in 40 s (ten polls, eight samples) with the window shown, then hidden; every sample
// is still written.
Counted wakeUpsOf(MonitorHarness& h) {
    Counted counted;
    const auto window = [&h] {
        h.clock.advance(8000);
        h.clock.wakeAsTheRealClock();
        const qsizetype rows = h.historyRows().size();
        h.clock.advance(40'000);
        EXPECT_EQ(h.historyRows().size() - rows, 8);
        return h.clock.wakeUps();
    };
    h.form().show();
    counted.shown = window();
    h.form().hide();
    counted.hidden = window();
    return counted;
}

// Shown: the clock's 40, and at most the ten reads of the replies (one second after each query
// on the serial link, 300 ms on USB; here, with no time passing in a handler, the serial reads
// come with the clock's ticks). Hidden: ten queries and ten reads, and at most two of the eight
// samples on their own.
template <typename Harness>
void expectPollAndSampleToShareWakeUps(const char* link) {
    SCOPED_TRACE(link);
    Harness h;
    h.setIni("DataRecord", "HistoryZiLiao", "1");
    h.setIni("DataRecord", "HistoryTimerDelay", "5");
    h.connectAndPoll();
    const Counted c = wakeUpsOf(h);
    EXPECT_LE(c.shown, 50);
    EXPECT_LE(c.hidden, 22);
}

}  // namespace

TEST(IdleWakeUps, PollAndSampleShareTheWakeUpsOfTheClock) {
    expectPollAndSampleToShareWakeUps<SerialHarness>("serial");
    expectPollAndSampleToShareWakeUps<UsbHarness>("USB");
}

namespace {

// The USB device, also noting when each status query went out.
class TimedUsbDevice : public FakeUsbDevice {
public:
    explicit TimedUsbDevice(const Clock& clock) : FakeUsbDevice(clock), clock_(clock) {}
    UsbCallResult cmdOutput(qint32 command, QByteArray& commandAck) override {
        if (command == qint32(UsbCommand::StatusQuery)) statusAt << clock_.now();
        return FakeUsbDevice::cmdOutput(command, commandAck);
    }
    using FakeUsbDevice::cmdOutput;
    QList<qint64> statusAt;

private:
    const Clock& clock_;
};

// Notes when a timer is switched on, as seen after each tick of any timer of the window.
class SwitchedOnWatch {
public:
    SwitchedOnWatch(MonitorHarness& h, Timer& watched) {
        for (Timer* t : h.form().findChildren<Timer*>()) {
            QObject::connect(t, &Timer::timeout, &connections_, [this, &h, &watched] {
                if (watched.isEnabled() && !wasOn_) at << h.clock.now();
                wasOn_ = watched.isEnabled();
            });
        }
    }
    QList<qint64> at;

private:
    QObject connections_;  // the connections end with the watch
    bool wasOn_ = false;
};

// The first of times at or after from; -1 when there is none.
qint64 firstFrom(const QList<qint64>& times, qint64 from) {
    for (const qint64 t : times)
        if (t >= from) return t;
    return -1;
}

}  // namespace

// With the clock waking as the real one does, the first status query after a connect goes out
// when its poll falls due: the leeway that lets the later polls share a wake-up does not delay
// the first values and the connect records.
TEST(IdleWakeUps, TheFirstPollAfterAConnectComesOnTime) {
    {
        SCOPED_TRACE("USB: T_Connect, then T_commandQ1");
        UsbHarness h;
        auto timed = std::make_unique<TimedUsbDevice>(h.clock);
        const QList<qint64>& statusAt = timed->statusAt;
        h.device = std::move(timed);
        h.links();
        SwitchedOnWatch pollOn(h, *h.timer("T_commandQ1"));
        h.clock.wakeAsTheRealClock();
        h.ups("answer off");
        h.start();  // no UPS yet: the connect retries run
        h.clock.advance(3000);
        h.ups("answer on");
        h.clock.advance(12'000);
        h.ups("answer off");  // lost, and found again
        h.clock.advance(12'000);
        h.ups("answer on");
        h.clock.advance(12'000);
        ASSERT_EQ(pollOn.at.size(), 2);
        for (const qint64 on : pollOn.at)
            EXPECT_EQ(firstFrom(statusAt, on), on + UsbLink::kPollIntervalMs) << "on at " << on;
        EXPECT_EQ(h.events(), (QStringList{"UPS is disconnect", "UPS is Connect",
                                           "UPS is disconnect", "UPS is Connect"}));
    }
    {
        SCOPED_TRACE("serial: Timer9, then Timer1");
        SerialHarness h;
        h.links();
        SwitchedOnWatch pollOn(h, *h.timer("Timer1"));
        h.clock.wakeAsTheRealClock();
        h.start();
        h.clock.advance(12'000);
        ASSERT_EQ(pollOn.at.size(), 1);
        QList<qint64> queries;
        for (const QString& sent : h.port.sentAt)
            if (sent.startsWith(QStringLiteral("Q1@"))) queries << sent.mid(3).toLongLong();
        EXPECT_EQ(firstFrom(queries, pollOn.at[0]), pollOn.at[0] + SerialLink::kStatusIntervalMs)
            << h.port.sentAt.join(", ").toStdString();
    }
}
