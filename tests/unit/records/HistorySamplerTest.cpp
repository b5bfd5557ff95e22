/*
 * Runs a HistorySampler on virtual time and counts the rows it leaves in a real database file. The
 * sampler asks two callbacks whether to record and what, and these return the fixture's current
 * members, so a test steers it by assigning to recording and values. arm takes the interval in
 * seconds as text, and advancing the clock then runs the ticks that fall due.
 */
#include <gtest/gtest.h>

#include "HistorySampler.h"
#include "RecordStores.h"
#include "SqlFile.h"
#include "TempFolder.h"
#include "Timer.h"
#include "VirtualClock.h"

using namespace lumora;
using lumora::test::SqlFile;
using lumora::test::TempFolder;

namespace {

// Members are built in the order written and destroyed in reverse: stores needs clock and folder,
// and mainWindow goes while both and the stores still exist.
struct HistorySamplerTest : ::testing::Test {
    TempFolder folder;
    VirtualClock clock;
    RecordStores stores{clock, folder.path()};
    bool recording = true;
    HistoryValues values = HistoryValues::notAvailable();
    QObject mainWindow;
    HistorySampler* sampler = new HistorySampler(
        clock, stores, [this] { return recording; }, [this] { return values; }, &mainWindow);

    // A failed ASSERT in SetUp keeps the test body from running on stores that did not open.
    void SetUp() override { ASSERT_TRUE(stores.open()); }

    qint64 rows() const {
        return SqlFile(stores.historyFile()).count(QStringLiteral("HistoryData"));
    }
};

}  // namespace

TEST_F(HistorySamplerTest, TimerRecordIsOffAndWithoutIntervalAtStart) {
    Timer* timer = mainWindow.findChild<Timer*>(QStringLiteral("TimerRecord"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isEnabled());
    EXPECT_EQ(timer->interval(), 0);
    clock.advance(60000);
    EXPECT_EQ(rows(), 0);
}

// Text without a positive number arms the timer with no usable interval: it is enabled but does
// not tick.
TEST_F(HistorySamplerTest, NoIntervalMeansNoSamples) {
    for (const char* delay : {"", "0", "abc", "-5"}) {
        SCOPED_TRACE(delay);
        sampler->arm(QString::fromLatin1(delay));
        EXPECT_TRUE(sampler->timer().isEnabled());
        clock.advance(60000);
        EXPECT_EQ(rows(), 0);
    }
}

// Taken literally, 0.001 would mean 10,000 ticks in these ten seconds; raised to one second, it
// gives 10.
TEST_F(HistorySamplerTest, AnIntervalBelowOneSecondCountsAsOneSecond) {
    for (const char* delay : {"0.5", "0.001"}) {
        SCOPED_TRACE(delay);
        const qint64 before = rows();
        sampler->arm(QString::fromLatin1(delay));
        clock.advance(10'000);
        EXPECT_EQ(rows() - before, 10);
    }
}

// The first tick stays at 5 s despite the call at 3 s; a restart would move it to 8 s. At 9 s
// "5.0" counts as the same interval, so the second tick still comes at 10 s.
TEST_F(HistorySamplerTest, ArmingAgainWithTheSameIntervalKeepsThePace) {
    sampler->arm(QStringLiteral("5"));
    clock.advance(3000);
    sampler->arm(QStringLiteral("5"));  // a status reply in between must not restart the countdown
    clock.advance(2000);
    EXPECT_EQ(rows(), 1);
    clock.advance(4000);
    sampler->arm(QStringLiteral("5.0"));
    clock.advance(1000);
    EXPECT_EQ(rows(), 2);
}

TEST_F(HistorySamplerTest, RecordingOffTicksWithoutWritingAndOnAgainWritesAtTheNextTick) {
    recording = false;
    sampler->arm(QStringLiteral("5"));
    clock.advance(20000);
    EXPECT_EQ(rows(), 0);

    recording = true;
    values = HistoryValues::usbForm({" 230", " 229", " 45", "56.2%", "50.0", "N/A", "N/A"});
    // The ticks at 5, 10, 15 and 20 s wrote nothing but kept the pace, so the first row is stamped
    // 25 s after the start. Units are added on writing, as in 50.0Hz, but not to N/A.
    clock.advance(5000);
    SqlFile file(stores.historyFile());
    EXPECT_EQ(file.rows(QStringLiteral(
                  "SELECT Date, Time, \"Input Voltage\", \"Output Voltage\", Load, "
                  "\"Battery Level\", Temperature, Frequency, Status FROM HistoryData")),
              QStringList{"2026-03-07|15:05:25| 230V| 229V| 45%|56.2%|N/A|50.0Hz|"});
}

TEST_F(HistorySamplerTest, DisarmStopsTheSamples) {
    sampler->arm(QStringLiteral("1"));
    clock.advance(3000);
    sampler->disarm();
    clock.advance(10000);
    EXPECT_EQ(rows(), 3);
    EXPECT_FALSE(sampler->timer().isEnabled());
}

// The whole text has to be a number equal to 1, blanks around it aside, so "1.0" switches
// recording on and "1abc" does not.
TEST(HistoryEnabledFromIni, OnlyTheNumberOneSwitchesRecordingOn) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"1", true},  {" 1 ", true}, {"1.0", true},  {"0", false},   {"", false},
                 {"2", false}, {"-1", false}, {"abc", false}, {"1abc", false}};
    for (const auto& c : cases)
        EXPECT_EQ(historyEnabledFromIni(QString::fromLatin1(c.text)), c.on) << '"' << c.text << '"';
}
