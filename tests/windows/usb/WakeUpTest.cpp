// How often the idle monitor wakes: the status poll and the history sample share the wake-ups
// of the shown window's clock, and of each other while the window is hidden.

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
