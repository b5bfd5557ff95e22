// Random, truncated and garbled replies through the whole serial chain and status evaluation,
// with the adapter pulled now and then: nothing crashes and the state stays within its ranges.

#include <QDir>
#include <cmath>
#include <random>

#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "Meter.h"
#include "SerialFixture.h"

namespace lumora::test {
namespace {

// A UPS that answers with random replies, from plausible to pure noise. All draws come from one
// seeded generator, so a failing run can be repeated; adding or reordering a draw changes
// everything after it.
class NoisyUps {
public:
    explicit NoisyUps(unsigned seed) : random_(seed) {}

    // A number from 0 to n - 1. n must be at least 1, since the distribution needs a lower bound
    // that is not above the upper one.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    QByteArray bytes(int length) {
        static const QByteArray alphabet = "0123456789. ()#\r\nNAK-+";
        QByteArray out;
        // Drawn once per string: either any byte value throughout, or only characters that occur
        // in real replies and so get further into the parsing.
        const bool anyByte = below(2) == 0;
        for (int i = 0; i < length; ++i)
            out += anyByte ? char(below(256)) : alphabet[below(int(alphabet.size()))];
        return out;
    }
    // Keeps the width, so the line layout stays intact while about one character in eight is not a
    // digit.
    QByteArray field(int width) {
        QByteArray out;
        for (int i = 0; i < width; ++i)
            out += below(8) == 0 ? " .-+x"[below(5)] : char('0' + below(10));
        return out;
    }
    QByteArray damaged(QByteArray reply) {
        switch (below(5)) {
            case 0:
                // The + 1 allows the full length as well as an empty reply, and keeps the argument
                // of below() at 1 or more.
                return reply.left(below(int(reply.size()) + 1));
            case 1:
                return reply + bytes(below(30));
            case 2:
                for (int n = 1 + below(3); n > 0 && !reply.isEmpty(); --n)
                    reply[below(int(reply.size()))] = char(below(256));
                return reply;
            // Two of the five draws leave the reply whole, so the evaluation gets real work
            // besides the rejections.
            default:
                return reply;
        }
    }
    QByteArray status() {
        if (below(10) == 0) return bytes(below(80));
        StatusFields f;
        f.input = field(5);
        f.output = field(5);
        f.load = field(3);
        f.frequency = field(4);
        f.battery = field(4);
        f.temperature = field(4);
        // The defaults already hold eight flags; without clearing, the new ones would be appended
        // behind them.
        f.bits.clear();
        for (int i = 0; i < 8; ++i)
            f.bits += below(6) == 0 ? field(1) : QByteArray(1, "01"[below(2)]);
        return damaged(f.reply());
    }
    QByteArray identification() {
        if (below(8) == 0) return bytes(below(90));
        IdentificationFields f;
        // Two times in three a plausible rating, so that identifications are accepted often enough
        // for polling to start.
        f.voltage = below(3) == 0 ? field(5) : QByteArray(below(2) ? "220.0" : "120.0");
        f.battery = below(3) == 0 ? field(5) : QByteArray("24.00");
        f.current = field(3);
        f.probe = below(2) ? QByteArray("NA\rNA\rNA\r") : field(3) + '\r';
        return below(4) == 0 ? damaged(f.read()) : f.read();
    }

private:
    std::mt19937 random_;
};

// Holds after any step of the clock, also in the middle of a query sequence.
void expectWithinRange(SerialHarness& h, int iteration) {
    SCOPED_TRACE(iteration);
    const SerialLinkState& s = h.s();
    ASSERT_GE(s.BadReplyCount, 0);
    // The count is reset when it reaches the limit, so the limit itself is never seen from
    // outside.
    ASSERT_LT(s.BadReplyCount, SerialLink::kBadRepliesForLinkLoss);
    ASSERT_TRUE(std::isfinite(s.status.SerialBatteryLevel));
    ASSERT_LE(s.status.SerialBatteryLevel, 100);
    for (int bit :
         {s.status.AcFailBit, s.status.BatteryLowBit, s.status.BypassBit, s.status.UpsFaultBit,
          s.status.OffLineBit, s.status.SelfTestBit, s.status.ShutdownBit, s.status.BeeperBit}) {
        ASSERT_GE(bit, 0);
        // A flag is one character, so a digit other than 0 or 1 can be stored, but nothing above
        // 9.
        ASSERT_LE(bit, 9);
    }
    LiveStatusPanel& p = *h.form().panel();
    for (const LiveStatusPanel::MeterPanel* m :
         {&p.input, &p.output, &p.load, &p.battery, &p.temperature, &p.frequency}) {
        ASSERT_GE(m->bar->value(), m->bar->minimum());
        ASSERT_LE(m->bar->value(), m->bar->maximum());
    }
    // One query sequence in flight at a time, and a pending read always has its query.
    ASSERT_FALSE(h.on("Timer1") && h.on("Timer9"));
    ASSERT_TRUE(!h.on("Timer8") || s.InfoReplyPending || s.StatusReplyPending);
    // Room for three digits and the unit, as in "230V"; the battery level gets five characters, as
    // in "87.5%".
    ASSERT_LE(h.label("InputLabel").size(), 4);
    ASSERT_LE(h.label("BatteryLabel").size(), 5);
}

TEST_F(SerialFixture, ThousandsOfNoisyRepliesLeaveTheLinkWithinItsRanges) {
    // Record files that cannot be opened: every write fails fast, and the evaluation goes on.
    for (const char* file : {"EventRecord.db", "HistorRecord.db", "MonthRecord.db"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(file)));
    setIni("AlarmMessage", "CutACTimeMessage", "3");
    setIni("DataRecord", "HistoryZiLiao", "1");
    setIni("DataRecord", "HistoryTimerDelay", "7");
    NoisyUps ups(20261217);
    start();
    constexpr int kIterations = 20'000;
    for (int i = 0; i < kIterations; ++i) {
        answerStatus(ups.status());
        answerIdentification(ups.identification());
        // The adapter is pulled about once in 500 rounds and, while it is out, put back with a
        // chance of one in twenty.
        if (ups.below(500) == 0) port.setPlugged(!port.plugged());
        if (!port.plugged() && ups.below(20) == 0) port.setPlugged(true);
        const qint64 before = clock.now();
        // Steps of 500 to 3999 ms stay below the 4 s between status queries, so the checks also
        // meet the link between a query and its read.
        clock.advance(500 + ups.below(3500));
        ASSERT_GT(clock.now(), before);
        expectWithinRange(*this, i);
    }
    // The noise still let the link up often enough to evaluate many replies.
    EXPECT_GT(sent(SerialQuery::Status), kIterations / 10);
    // Both alarms must have occurred, or the ranges would have been checked without the outage and
    // battery-low paths ever running.
    EXPECT_GT(alarms.count("openAcFailAlarm"), 0);
    EXPECT_GT(alarms.count("showBatteryLowAlarm"), 0);
}

}  // namespace
}  // namespace lumora::test
