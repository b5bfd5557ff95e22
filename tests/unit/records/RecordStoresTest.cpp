/*
 * Drives the record stores through their public calls, with a clock the tests set by hand and a
 * temporary folder, then reads the SQLite files back over separate SqlFile connections and
 * compares the stored text. Records bundles folder, clock and stores. Tests that loop over cases
 * build a fresh set per case, the others get one from the fixture. Expected stamps follow from the
 * clock, so a test sets the time before the write it wants to find again. The later tests hold,
 * remove or replace the files between writes to see that a write reports failure and that a later
 * one recovers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "RecordStores.h"
#include "SqlFile.h"
#include "TempFolder.h"
#include "VirtualClock.h"

using namespace lumora;
using lumora::test::SqlFile;
using lumora::test::TempFolder;

namespace {

// Start time of the clocks here; the literal stamps "2026-03-07 15:05:00" in the expected rows
// depend on it.
const QDateTime kNow(QDate(2026, 3, 7), QTime(15, 5, 0));

// The order is input, output, load, battery, frequency, Fahrenheit, Celsius. Frequency comes
// before temperature here but after it in the table, so the expected rows show the last two
// swapped. The leading blanks are part of the values and must reach the file.
HistoryValues usbSample() {
    return HistoryValues::usbForm({QStringLiteral(" 230"), QStringLiteral(" 229"),
                                   QStringLiteral(" 45"), QStringLiteral("56.2%"),
                                   QStringLiteral("50.0"), QStringLiteral("77.0"),
                                   QStringLiteral("25.0")});
}

// Used for both the inserts and the read-back, so its order must match the bound values in
// insertHistory and the expected row in the ring test. Names with a blank need the double quotes
// to be read as one column.
const QString kHistoryColumns = QStringLiteral(
    "Date, Time, \"Input Voltage\", \"Output Voltage\", Load, \"Battery Level\", Temperature, "
    "Frequency, Status");

// Sets the default locale for one test and puts the previous one back.
struct DefaultLocale {
    // Members are initialised before the constructor body runs, so `previous` already holds the
    // old default when setDefault replaces it.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
    QLocale previous;
};

// A fresh program folder with its record stores.
struct Records {
    // Declaration order matters: the stores are built from the clock and the folder's path, so
    // both must come first. Destruction runs the other way round, which ends the stores while the
    // folder and clock still exist.
    TempFolder folder;
    VirtualClock clock{kNow};
    RecordStores stores{clock, folder.path()};

    // n old rows one second apart from `oldest`, inserted newest first so that the order of
    // insertion is the opposite of the order in time. The oldest carries "AC FAILED!".
    void fillHistory(int n, const QDateTime& oldest) {
        // Opening first creates the table that insertHistory fills over its own connection. A
        // failed ASSERT leaves just this helper, not the calling test.
        ASSERT_TRUE(stores.open());
        insertHistory(n, oldest);
    }

    // The same rows in a history file as the program wrote it before, which kept an index on
    // Date and Time; the stores open it afterwards.
    void fillOldHistoryFile(int n, const QDateTime& oldest) {
        {
            // The inner block closes this connection before the rows go in and before the stores
            // open the file.
            SqlFile file(stores.historyFile());
            // The journal mode is stored in the file, so later connections find it in write-ahead
            // mode too.
            ASSERT_TRUE(file.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
            ASSERT_TRUE(file.exec(QStringLiteral(
                "CREATE TABLE HistoryData (Date TEXT, Time TEXT, \"Input Voltage\" TEXT, "
                "\"Output Voltage\" TEXT, Load TEXT, \"Battery Level\" TEXT, Temperature TEXT, "
                "Frequency TEXT, Status TEXT)")));
            // While such an index exists, changing a row's Date or Time also changes index pages.
            // The page-count test leaves no room in the log for those.
            ASSERT_TRUE(file.exec(
                QStringLiteral("CREATE INDEX HistoryDataByTime ON HistoryData (Date, Time)")));
        }
        // The rows go in before open(), so the stores meet a full table the first time they see
        // this file.
        insertHistory(n, oldest);
        ASSERT_TRUE(stores.open());
    }

    // With n = 1000 and oldest 12:00:00 the first row inserted is 12:16:39 and the last is
    // 12:00:00, so the lowest rowid belongs to the newest row. With n = 0 the transaction is empty
    // and the table stays as it is.
    void insertHistory(int n, const QDateTime& oldest) {
        SqlFile file(stores.historyFile());
        // One transaction for all rows; otherwise every insert would commit by itself, which is
        // slow for a thousand rows.
        ASSERT_TRUE(file.exec(QStringLiteral("BEGIN")));
        for (int i = n - 1; i >= 0; --i) {
            const QDateTime at = oldest.addSecs(i);
            // Two bound values, six times 'old' and the bound status fill the nine columns. ISO
            // dates and 24-hour times sort as text in the order of time, which the ORDER BY and
            // MIN checks rely on.
            ASSERT_TRUE(file.exec(
                QStringLiteral("INSERT INTO HistoryData (%1) VALUES (?, ?, 'old', 'old', 'old', "
                               "'old', 'old', 'old', ?)")
                    .arg(kHistoryColumns),
                {at.date().toString(Qt::ISODate), at.time().toString(QStringLiteral("HH:mm:ss")),
                 i == 0 ? QStringLiteral("AC FAILED!") : QStringLiteral("old")}));
        }
        ASSERT_TRUE(file.exec(QStringLiteral("COMMIT")));
    }
};

// GoogleTest builds a new fixture object per test, so tests using it share no files and no clock
// state.
struct RecordStoresTest : ::testing::Test, Records {};

}  // namespace

TEST_F(RecordStoresTest, EventLinesAreStampedInOneFormAndKeepTheirOrder) {
    // A German short date would read 07.03.2026; the expected lines below demand the ISO form
    // whatever the default locale is.
    DefaultLocale dayMonthYear(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(stores.AppendEventRow(QStringLiteral("Program Start")));
    // The argument is in milliseconds: 1000 moves the stamp from 15:05:00 to 15:05:01.
    clock.advance(1000);
    ASSERT_TRUE(stores.AppendEventRow(QStringLiteral(" Schedule Setting Time Up Warning")));
    clock.setWallTime(QDateTime(QDate(2026, 3, 8), QTime(0, 0, 2)));
    ASSERT_TRUE(stores.AppendEventRow(QStringLiteral("AC FAILED!")));

    SqlFile file(stores.eventFile());
    // Four blanks separate stamp and text. The second line shows five because its text starts with
    // a blank of its own, which must not be trimmed.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT EventLine FROM record ORDER BY Id")),
              (QStringList{"2026-03-07 15:05:00    Program Start",
                           "2026-03-07 15:05:01     Schedule Setting Time Up Warning",
                           "2026-03-08 00:00:02    AC FAILED!"}));
    // The viewer reads the line by position.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT * FROM record ORDER BY Id LIMIT 1")).value(0),
              "2026-03-07 15:05:00    Program Start|1");
}

TEST_F(RecordStoresTest, TextsBeyondAsciiAreStoredAsTheyAreGiven) {
    // Accents, a script of several bytes a character, a character beyond 16 bits and a text
    // that ends right after one: each stored whole, in the event log and in a history row.
    const QStringList texts = {QStringLiteral("Température 25 °C"), QStringLiteral("电源故障"),
                               QStringLiteral("\U0001F50B low"), QStringLiteral("UPS \U0001F50B"),
                               QStringLiteral("")};
    for (const QString& text : texts) {
        ASSERT_TRUE(stores.AppendEventRow(text));
        // The text goes into one value column and into the status, so both ways into the history
        // row are covered.
        HistoryValues values = HistoryValues::notAvailable();
        values.batteryLevel = text;
        ASSERT_TRUE(stores.WriteHistoryRow(values, text, HistoryPlacement::OutsideRing));
    }
    QStringList lines, rows;
    // The empty text expects a bare stamp with its four blanks and a row of just "|".
    // SqlFile::rows shows NULL as "<null>", so an empty text must be stored as text and not as
    // NULL.
    for (const QString& text : texts) {
        lines << QStringLiteral("2026-03-07 15:05:00    ") + text;
        rows << text + QLatin1Char('|') + text;
    }
    EXPECT_EQ(SqlFile(stores.eventFile())
                  .rows(QStringLiteral("SELECT EventLine FROM record ORDER BY Id")),
              lines);
    EXPECT_EQ(SqlFile(stores.historyFile())
                  .rows(QStringLiteral(
                      "SELECT \"Battery Level\", Status FROM HistoryData ORDER BY rowid")),
              rows);
}

TEST(HistoryRing, AddsBelowAThousandAndReusesTheOldestRowFromThenOn) {
    struct Case {
        int filled;    // old rows already in the table
        int outside;   // rows written outside the ring before the ring write
        qint64 after;  // rows after one ring write
        bool reuses;   // whether that write replaced the oldest row
    };
    // The limit is tested from both sides: 999 rows grow to 1000, while 1000 rows stay at 1000
    // because one is replaced. With three rows outside the ring the table holds 1003 before the
    // ring write and 1003 after it.
    const Case cases[] = {
        {0, 0, 1, false}, {999, 0, 1000, false}, {1000, 0, 1000, true}, {1000, 3, 1003, true}};
    // The oldest row is from the day before most others; by time of day alone it would look
    // newest, by insertion order it is the last.
    const QDateTime oldest(QDate(2026, 3, 5), QTime(23, 59, 58));

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filled " << c.filled << ", outside " << c.outside);
        Records fixture;
        fixture.fillHistory(c.filled, oldest);
        RecordStores& s = fixture.stores;
        for (int i = 0; i < c.outside; ++i)
            ASSERT_TRUE(s.WriteHistoryRow(HistoryValues::notAvailable(),
                                          QStringLiteral("UPS is Disconnect!"),
                                          HistoryPlacement::OutsideRing));
        // No filled row reaches this time of day, since a thousand seconds from 23:59:58 end at
        // 00:16:37. The query on 16:00:00 below therefore finds just the ring write.
        fixture.clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(16, 0, 0)));
        ASSERT_TRUE(s.WriteHistoryRow(usbSample(), QString(), HistoryPlacement::ThroughRing));

        SqlFile file(s.historyFile());
        EXPECT_EQ(file.count(QStringLiteral("HistoryData")), c.after);
        // The row ends in an empty column: the null QString given as status must arrive as empty
        // text, as a stored NULL would show as "<null>".
        EXPECT_EQ(file.rows(QStringLiteral("SELECT %1 FROM HistoryData WHERE Time = '16:00:00'")
                                .arg(kHistoryColumns)),
                  QStringList{"2026-03-07|16:00:00| 230V| 229V| 45%|56.2%|77.0 F(25.0 C)|50.0Hz|"});
        const QString oldestLeft =
            QStringLiteral("SELECT COUNT(*) FROM HistoryData WHERE Date = '2026-03-05'");
        // Two filled rows fall on 5 March, 23:59:58 and 23:59:59; the third is already 00:00:00 on
        // the 6th. A replaced oldest row leaves one of them, an added row leaves both. An empty
        // table has none to count.
        if (c.filled > 0) {
            EXPECT_EQ(file.rows(oldestLeft), QStringList{c.reuses ? "1" : "2"});
        }

        if (c.reuses) {
            // The next one takes 23:59:59 of the same day, not 00:00:00 of the next.
            fixture.clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(16, 0, 5)));
            ASSERT_TRUE(s.WriteHistoryRow(usbSample(), QStringLiteral("AC Recovered!"),
                                          HistoryPlacement::ThroughRing));
            EXPECT_EQ(file.count(QStringLiteral("HistoryData")), c.after);
            EXPECT_EQ(file.rows(oldestLeft), QStringList{"0"});
            // This row has the smallest time of day of all, so a choice by Time without Date would
            // have taken it.
            EXPECT_EQ(file.rows(QStringLiteral("SELECT Status FROM HistoryData WHERE Date = "
                                               "'2026-03-06' AND Time = '00:00:00'")),
                      QStringList{"old"});
            EXPECT_EQ(
                file.rows(QStringLiteral("SELECT Status FROM HistoryData WHERE Time = '16:00:05'")),
                QStringList{"AC Recovered!"});
        }
    }
}

// Bytes in the write-ahead log of a history file; an empty log when it is checkpointed first.
qint64 historyLogBytes(const RecordStores& stores, bool checkpoint = false) {
    if (checkpoint) {
        SqlFile file(stores.historyFile());
        // The three numbers are a busy flag, the frames in the log and the frames copied back. All
        // are zero when the checkpoint was not blocked and the log was cut to nothing.
        EXPECT_EQ(file.rows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")).value(0), "0|0|0");
    }
    // QFileInfo gives size 0 for a missing file as well, so no log and an empty log count the
    // same.
    return QFileInfo(stores.historyFile() + QStringLiteral("-wal")).size();
}

TEST(HistoryRing, ARoutineSampleWritesOnePageOfLogOnANewFileAndOnAFileOfTheEarlierProgram) {
    // A sample on a full ring changes one row: one page of the table, nothing else.
    const QDateTime oldest(QDate(2026, 3, 7), QTime(12, 0, 0));
    for (const bool earlierFile : {false, true}) {
        SCOPED_TRACE(earlierFile ? "file with the earlier program's index" : "new file");
        Records fixture;
        if (earlierFile)
            fixture.fillOldHistoryFile(RecordStores::kHistoryRingSize, oldest);
        else
            fixture.fillHistory(RecordStores::kHistoryRingSize, oldest);
        RecordStores& s = fixture.stores;
        // This connection stays open through the samples, so the stores' connection is not the
        // last one on the file and the log stays on disk to be measured.
        SqlFile file(s.historyFile());
        const qint64 page = file.rows(QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
        ASSERT_GT(page, 0);
        // Filling the table went through the log too; starting from zero makes the size measured
        // later the work of the samples alone.
        ASSERT_EQ(historyLogBytes(s, true), 0);

        const int samples = 20;
        for (int i = 0; i < samples; ++i) {
            // The samples run from 16:00:00 to 16:01:35 in steps of five seconds, so no two share
            // a time.
            fixture.clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(16, 0, 0)).addSecs(5 * i));
            ASSERT_TRUE(s.WriteHistoryRow(usbSample(), QString(), HistoryPlacement::ThroughRing));
        }
        // Sizes from SQLite's log format: one header for the file, then a header before each page
        // written. With 4096-byte pages the limit is 32 + 20 * (24 + 4096) = 82432 bytes, so a
        // second page per sample would exceed it.
        const qint64 logHeader = 32, frameHeader = 24;
        EXPECT_LE(historyLogBytes(s), logHeader + samples * (frameHeader + page));

        // The ring still replaced the oldest rows, one each, and kept its size.
        EXPECT_EQ(file.count(QStringLiteral("HistoryData")), RecordStores::kHistoryRingSize);
        // Twenty samples replace 12:00:00 to 12:00:19, which leaves 12:00:20 as the earliest old
        // row.
        EXPECT_EQ(file.rows(QStringLiteral("SELECT MIN(Time) FROM HistoryData WHERE Date = "
                                           "'2026-03-07' AND Time < '16:00:00'")),
                  QStringList{"12:00:20"});
        // The filled rows carry "old" or "AC FAILED!", so an empty status marks the samples.
        EXPECT_EQ(file.rows(QStringLiteral("SELECT COUNT(*) FROM HistoryData WHERE Time >= "
                                           "'16:00:00' AND Status = ''")),
                  QStringList{QString::number(samples)});
    }
}

TEST(HistoryRing, ChangesMadeByAnotherConnectionOrToTheFileAreSeenByTheNextWrite) {
    // The stores keep the order of the rows between writes; a change from elsewhere between two
    // writes must count as if they had read the table anew.
    const QDateTime oldest(QDate(2026, 3, 7), QTime(12, 0, 0));
    struct Case {
        const char* change;
        std::function<void(Records&)> make;
        qint64 rowsAfter;
        QStringList earliestAfter;  // Date|Time of the oldest row after the next write
    };
    // The first ring write replaces 12:00:00, so each change starts from 1000 rows with 12:00:01
    // as the oldest. Deleting ten removes 12:00:01 to 12:00:10, hence 12:00:11. The row of 1 March
    // makes 1001 and is itself replaced, so the count stays and 12:00:01 is the oldest again.
    const Case cases[] = {
        {"a viewer deletes the ten oldest rows",
         [](Records& f) {
             SqlFile file(f.stores.historyFile());
             ASSERT_TRUE(file.exec(QStringLiteral(
                 "DELETE FROM HistoryData WHERE rowid IN (SELECT rowid FROM HistoryData "
                 "ORDER BY Date, Time LIMIT 10)")));
         },
         // 990 rows left: the next write adds a row.
         991,
         {"2026-03-07|12:00:11"}},
        {"another program adds a row older than all",
         [](Records& f) {
             SqlFile file(f.stores.historyFile());
             ASSERT_TRUE(
                 file.exec(QStringLiteral("INSERT INTO HistoryData (Date, Time, Status) "
                                          "VALUES ('2026-03-01', '09:00:00', 'older')")));
         },
         // The older row is the one replaced.
         1001,
         {"2026-03-07|12:00:01"}},
        {"the file is removed",
         [](Records& f) {
             // The database file itself must be removed; for the two companions a failed removal
             // is accepted, because `*suffix` is then a non-zero character. Under Linux a removed
             // file lives on for connections that have it open, so the stores must notice that the
             // name no longer leads to it.
             for (const char* suffix : {"", "-wal", "-shm"})
                 ASSERT_TRUE(QFile::remove(f.stores.historyFile() + QString::fromLatin1(suffix)) ||
                             *suffix);
         },
         1,
         {"2026-03-07|16:00:05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Records fixture;
        fixture.fillHistory(RecordStores::kHistoryRingSize, oldest);
        RecordStores& s = fixture.stores;
        fixture.clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(16, 0, 0)));
        // This write makes the stores take in the order of the rows before the change; without it
        // the next write would read the table for the first time and prove nothing.
        ASSERT_TRUE(s.WriteHistoryRow(usbSample(), QString(), HistoryPlacement::ThroughRing));
        c.make(fixture);
        fixture.clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(16, 0, 5)));
        ASSERT_TRUE(s.WriteHistoryRow(usbSample(), QString(), HistoryPlacement::ThroughRing));

        // Opened after the second write, so in the removal case it reads the newly created file.
        SqlFile file(s.historyFile());
        EXPECT_EQ(file.count(QStringLiteral("HistoryData")), c.rowsAfter);
        EXPECT_EQ(file.rows(QStringLiteral(
                      "SELECT Date, Time FROM HistoryData ORDER BY Date, Time LIMIT 1")),
                  c.earliestAfter);
        EXPECT_EQ(file.rows(QStringLiteral("SELECT COUNT(*) FROM HistoryData WHERE Time = "
                                           "'16:00:05'")),
                  QStringList{"1"});
    }
}

TEST_F(RecordStoresTest, DailyCountersKeepOneRowPerCalendarDay) {
    // The last second of one day and the first of the next: one second apart, yet they must land
    // in different rows.
    clock.setWallTime(QDateTime(QDate(2026, 3, 6), QTime(23, 59, 59)));
    EXPECT_TRUE(stores.AddMonthRecord(QStringLiteral("AC Fail")));
    EXPECT_TRUE(stores.AddMonthRecord(QStringLiteral("AC Fail")));
    EXPECT_TRUE(stores.AddMonthRecord(QStringLiteral("Battery Low")));
    clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(0, 0, 0)));
    EXPECT_TRUE(stores.AddMonthRecord(QStringLiteral("Schedule Down")));

    SqlFile file(stores.monthFile());
    // Counters that were not hit must read 0; a NULL would show as "<null>".
    EXPECT_EQ(file.rows(QStringLiteral("SELECT Date, \"AC Fail\", \"Battery Low\", "
                                       "\"Schedule Down\" FROM MonthRecord ORDER BY Date")),
              (QStringList{"2026-03-06|2|1|0", "2026-03-07|0|0|1"}));
}

TEST_F(RecordStoresTest, DayMonthYearLocaleDoesNotConfuseThirdOfAprilWithFourthOfMarch) {
    // Day first, 3 April is written 03/04, which read month first is 4 March, the day counted just
    // before. Mixing them up would merge both days into one row.
    DefaultLocale dayMonthYear(QLocale(QLocale::English, QLocale::UnitedKingdom));
    clock.setWallTime(QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0)));
    ASSERT_TRUE(stores.AddMonthRecord(QStringLiteral("AC Fail")));
    clock.setWallTime(QDateTime(QDate(2026, 4, 3), QTime(12, 0, 0)));
    ASSERT_TRUE(stores.AddMonthRecord(QStringLiteral("AC Fail")));
    ASSERT_TRUE(stores.AddMonthRecord(QStringLiteral("Battery Low")));

    SqlFile file(stores.monthFile());
    EXPECT_EQ(file.rows(QStringLiteral("SELECT Date, \"AC Fail\", \"Battery Low\", "
                                       "\"Schedule Down\" FROM MonthRecord ORDER BY Date")),
              (QStringList{"2026-03-04|1|0|0", "2026-04-03|1|1|0"}));
}

TEST_F(RecordStoresTest, UnknownCounterNameWritesNothing) {
    // Creates the table up front; without it the count at the end would be -1 instead of 0.
    ASSERT_TRUE(stores.open());
    // A counter name must match exactly, including case and blanks. "Date" is a real column of
    // this table but no counter, "Load" belongs to the history table, and the last two would end
    // the quoted column name early if pasted into the SQL.
    for (const char* name : {"ac fail", "AC Fail ", "Load", "", "Date", "AC Fail\" = 99 --",
                             "AC Fail\"; DROP TABLE MonthRecord; --"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(stores.AddMonthRecord(QString::fromUtf8(name)));
    }
    SqlFile file(stores.monthFile());
    // Zero rows also means that no row for the day was started before the name was refused.
    EXPECT_EQ(file.count(QStringLiteral("MonthRecord")), 0);
}

TEST_F(RecordStoresTest, HeldFileFailsOneWriteAndTheNextWriteAfterReleaseSucceeds) {
    // Keeps the three refused writes below short, as a write may wait this long for a lock.
    stores.setBusyTimeoutMs(100);
    ASSERT_TRUE(stores.AppendEventRow(QStringLiteral("before")));
    ASSERT_TRUE(stores.WriteHistoryRow(usbSample(), QStringLiteral("before"),
                                       HistoryPlacement::ThroughRing));
    ASSERT_TRUE(stores.AddMonthRecord(QStringLiteral("AC Fail")));

    SqlFile events(stores.eventFile()), history(stores.historyFile()), month(stores.monthFile());
    // In write-ahead mode this keeps other writers out until the ROLLBACK, which itself changes
    // nothing in the files.
    for (SqlFile* holder : {&events, &history, &month})
        ASSERT_TRUE(holder->exec(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_FALSE(stores.AppendEventRow(QStringLiteral("lost")));
    EXPECT_FALSE(
        stores.WriteHistoryRow(usbSample(), QStringLiteral("lost"), HistoryPlacement::ThroughRing));
    EXPECT_FALSE(stores.AddMonthRecord(QStringLiteral("AC Fail")));
    for (SqlFile* holder : {&events, &history, &month})
        ASSERT_TRUE(holder->exec(QStringLiteral("ROLLBACK")));

    EXPECT_TRUE(stores.AppendEventRow(QStringLiteral("after")));
    EXPECT_TRUE(stores.WriteHistoryRow(usbSample(), QStringLiteral("after"),
                                       HistoryPlacement::ThroughRing));
    EXPECT_TRUE(stores.AddMonthRecord(QStringLiteral("AC Fail")));

    // A refused write is dropped, not kept for later: "lost" appears in neither table, and the
    // month counter ends at 2, from the writes before and after the hold.
    EXPECT_EQ(events.rows(QStringLiteral("SELECT EventLine FROM record ORDER BY Id")),
              (QStringList{"2026-03-07 15:05:00    before", "2026-03-07 15:05:00    after"}));
    EXPECT_EQ(history.rows(QStringLiteral("SELECT Status FROM HistoryData ORDER BY rowid")),
              (QStringList{"before", "after"}));
    EXPECT_EQ(month.rows(QStringLiteral("SELECT \"AC Fail\" FROM MonthRecord")), QStringList{"2"});
}

// Files in `folder` that this process still holds open.
QStringList openFilesIn(const QString& folder) {
    QStringList open;
    // On Linux this folder has one link per open descriptor of the process, pointing to the file
    // it stands for.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed to list links whose target no longer exists, as with a file removed
    // while still open.
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        // The link of a removed file still begins with its old path, so it is counted too. The
        // added slash keeps out a neighbouring folder whose name merely starts the same.
        if (target.startsWith(folder + QLatin1Char('/'))) open << target;
    }
    return open;
}

TEST(RecordFiles, AfterTheConnectionIsDroppedTheNextWritesLandAndTheFilesCloseCleanly) {
    // The stores keep their statements compiled between writes; each way of dropping the
    // connection must let it go with them, or it stays open on the old file.
    struct Case {
        const char* drop;
        std::function<void(RecordStores&)> make;
    };
    // The cases below capture this by reference, so it has to be declared before them and outlive
    // them.
    const auto eachFile = [](const RecordStores& s) {
        return QStringList{s.eventFile(), s.historyFile(), s.monthFile()};
    };
    const Case cases[] = {
        {"a write fails on a held file",
         [&eachFile](RecordStores& s) {
             s.setBusyTimeoutMs(50);
             // The connections are collected so that all three locks hold at once during the
             // writes. SqlFile cannot be copied, hence the pointers.
             std::vector<std::unique_ptr<SqlFile>> holders;
             for (const QString& name : eachFile(s)) {
                 holders.push_back(std::make_unique<SqlFile>(name));
                 ASSERT_TRUE(holders.back()->exec(QStringLiteral("BEGIN EXCLUSIVE")));
             }
             EXPECT_FALSE(s.AppendEventRow(QStringLiteral("lost")));
             EXPECT_FALSE(s.WriteHistoryRow(usbSample(), QString(), HistoryPlacement::ThroughRing));
             EXPECT_FALSE(s.AddMonthRecord(QStringLiteral("AC Fail")));
             for (auto& holder : holders) ASSERT_TRUE(holder->exec(QStringLiteral("ROLLBACK")));
         }},
        {"the files are removed",
         [&eachFile](RecordStores& s) {
             for (const QString& name : eachFile(s))
                 for (const char* suffix : {"", "-wal", "-shm"})
                     QFile::remove(name + QString::fromLatin1(suffix));
         }},
        {"the busy timeout changes", [](RecordStores& s) { s.setBusyTimeoutMs(200); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        TempFolder folder;
        VirtualClock clock{kNow};
        // An optional lets the test destroy the stores by hand while the folder is still there to
        // be looked at.
        std::optional<RecordStores> stores(std::in_place, clock, folder.path());
        RecordStores& s = *stores;
        // Two rounds, so that the second runs on statements left from the first and there is
        // something compiled to let go.
        for (const QString& status : {QString(), QStringLiteral("before")}) {
            ASSERT_TRUE(s.WriteHistoryRow(usbSample(), status, HistoryPlacement::ThroughRing));
            ASSERT_TRUE(s.AppendEventRow(QStringLiteral("before")));
            ASSERT_TRUE(s.AddMonthRecord(QStringLiteral("AC Fail")));
        }

        c.make(s);
        // Five seconds on, the stamps become 15:05:05, which tells the new rows from the earlier
        // ones whether or not those survived the drop.
        clock.advance(5000);
        EXPECT_TRUE(s.WriteHistoryRow(usbSample(), QString(), HistoryPlacement::ThroughRing));
        EXPECT_TRUE(s.AppendEventRow(QStringLiteral("after")));
        EXPECT_TRUE(s.AddMonthRecord(QStringLiteral("Battery Low")));
        {
            // The inner block closes these readers before the stores go, so that the stores hold
            // the last connections to the files.
            SqlFile history(s.historyFile()), events(s.eventFile()), month(s.monthFile());
            EXPECT_EQ(history.rows(QStringLiteral("SELECT Time, Status FROM HistoryData WHERE "
                                                  "Time = '15:05:05'")),
                      QStringList{"15:05:05|"});
            EXPECT_EQ(events.rows(QStringLiteral("SELECT EventLine FROM record ORDER BY Id DESC "
                                                 "LIMIT 1")),
                      QStringList{"2026-03-07 15:05:05    after"});
            EXPECT_EQ(month.rows(QStringLiteral("SELECT \"Battery Low\" FROM MonthRecord")),
                      QStringList{"1"});
        }

        // The names are copied now, because `s` refers to nothing once the optional is reset.
        const QStringList files = eachFile(s);
        stores.reset();
        EXPECT_EQ(openFilesIn(folder.path()), QStringList());
        // The last connection to a file takes its log with it when it closes properly.
        for (const QString& name : files)
            EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral("-wal"))) << qPrintable(name);
    }
}

TEST_F(RecordStoresTest, FileThatIsNotADatabaseFailsWritesAndIsLeftAsItIs) {
    // Sixteen bytes repeated 300 times make 4800, well beyond the 100-byte header of an SQLite
    // file, which begins with a different text.
    const QByteArray garbage = QByteArray("Standard Jet DB\n").repeated(300);
    for (const char* name : {"EventRecord.db", "HistorRecord.db", "MonthRecord.db"})
        folder.write(QString::fromLatin1(name), garbage);

    // The second round shows that a failed write does not lead the next one to replace the file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(stores.AppendEventRow(QStringLiteral("Program Start")));
        EXPECT_FALSE(stores.WriteHistoryRow(usbSample(), QString(), HistoryPlacement::OutsideRing));
        EXPECT_FALSE(stores.AddMonthRecord(QStringLiteral("AC Fail")));
    }
    EXPECT_FALSE(stores.open());
    for (const char* name : {"EventRecord.db", "HistorRecord.db", "MonthRecord.db"})
        EXPECT_EQ(folder.read(QString::fromLatin1(name)), garbage) << name;
}

TEST_F(RecordStoresTest, FailuresAreToldOncePerStoreAndRunOfFailures) {
    QStringList told;
    stores.setFailureHandler([&told](const QString& file, const QString& reason) {
        told << QFileInfo(file).fileName() + ": " + reason;
    });
    // A folder in place of each file: nothing can be written, and it is said.
    for (const char* name : {"EventRecord.db", "HistorRecord.db", "MonthRecord.db"})
        ASSERT_TRUE(QDir(folder.path()).mkdir(QString::fromLatin1(name)));
    // Nine failed writes in three rounds must give three reports. They come in the order of the
    // first round: events, history, month.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_FALSE(stores.AppendEventRow(QStringLiteral("AC FAILED!")));
        EXPECT_FALSE(stores.WriteHistoryRow(usbSample(), QStringLiteral("AC FAILED!"),
                                            HistoryPlacement::ThroughRing));
        EXPECT_FALSE(stores.AddMonthRecord(QStringLiteral("AC Fail")));
    }
    ASSERT_EQ(told.size(), 3) << told.join("; ").toStdString();
    EXPECT_TRUE(told[0].startsWith("EventRecord.db: ")) << told[0].toStdString();
    EXPECT_TRUE(told[1].startsWith("HistorRecord.db: ")) << told[1].toStdString();
    EXPECT_TRUE(told[2].startsWith("MonthRecord.db: ")) << told[2].toStdString();
    // The longest prefix, "HistorRecord.db: ", has 17 characters, so more than 20 means that text
    // follows the file name.
    for (const QString& line : told) EXPECT_GT(line.size(), 20) << "a reason is given";

    // The event log is put right: it writes again, and its next failure is a new run.
    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("EventRecord.db")));
    EXPECT_TRUE(stores.AppendEventRow(QStringLiteral("Program Start")));
    // Permissions are checked when a file is opened, so a connection already open could go on
    // writing; the change takes effect at the reopening below.
    ASSERT_TRUE(QFile::setPermissions(stores.eventFile(), QFileDevice::ReadOwner));
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(stores.eventFile() + QString::fromLatin1(suffix));
    stores.setBusyTimeoutMs(0);    // reopens
    if (::geteuid() == 0) return;  // root writes a read-only file all the same
    EXPECT_FALSE(stores.AppendEventRow(QStringLiteral("lost")));
    // Three reports from the first run plus one: the successful write in between ended the event
    // log's run of failures.
    EXPECT_EQ(told.size(), 4);
}

TEST_F(RecordStoresTest, MissingFolderOrFileIsTriedAgainAtTheNextWrite) {
    // Just a path at this point; the folder is made by mkpath after the first write has failed.
    const QString later = folder.file(QStringLiteral("later"));
    RecordStores elsewhere(clock, later);
    EXPECT_FALSE(elsewhere.AppendEventRow(QStringLiteral("lost")));
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_TRUE(elsewhere.AppendEventRow(QStringLiteral("first")));

    // A file removed while open is created anew rather than written into the removed one.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(elsewhere.eventFile() + QString::fromLatin1(suffix));
    EXPECT_TRUE(elsewhere.AppendEventRow(QStringLiteral("second")));
    SqlFile file(elsewhere.eventFile());
    // "first" went with the removed file, and "lost" was never stored.
    EXPECT_EQ(file.rows(QStringLiteral("SELECT EventLine FROM record ORDER BY Id")),
              QStringList{"2026-03-07 15:05:00    second"});
}

TEST_F(RecordStoresTest, FilesUseWriteAheadLogging) {
    ASSERT_TRUE(stores.open());
    for (const QString& name : {stores.eventFile(), stores.historyFile(), stores.monthFile()}) {
        SqlFile file(name);
        // The mode is kept in the file itself, so a separate connection can read what the stores
        // have set.
        EXPECT_EQ(file.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"})
            << qPrintable(name);
    }
}

TEST(HistoryValuesForms, UsbFormJoinsUnitsAndShowsAMissingSensorAsNotAvailable) {
    HistoryValues::UsbTexts usb{QStringLiteral(" 230"), QStringLiteral(" 229"),
                                QStringLiteral(" 45"),  QStringLiteral("56.2%"),
                                QStringLiteral("50.0"), QStringLiteral("77.0"),
                                QStringLiteral("25.0")};
    const HistoryValues withSensor = HistoryValues::usbForm(usb);
    EXPECT_EQ(withSensor.inputVoltage, " 230V");
    EXPECT_EQ(withSensor.outputVoltage, " 229V");
    EXPECT_EQ(withSensor.load, " 45%");
    EXPECT_EQ(withSensor.batteryLevel, "56.2%");
    EXPECT_EQ(withSensor.frequency, "50.0Hz");
    EXPECT_EQ(withSensor.temperature, "77.0 F(25.0 C)");

    // The blanks around the Fahrenheit text must not matter: the result is a plain "N/A" with
    // neither units nor brackets.
    usb.temperatureF = QStringLiteral(" N/A ");
    usb.temperatureC = QStringLiteral("N/A");
    EXPECT_EQ(HistoryValues::usbForm(usb).temperature, "N/A");
}
