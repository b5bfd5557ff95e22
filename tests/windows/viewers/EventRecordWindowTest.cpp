/*
 * Checks the event log viewer against a real EventRecord.db in the test folder: rows go in through
 * the shared records object, a window opened on that folder reads them, and its list is compared
 * with the row count left in the file. The list is filled at opening and then changes through
 * Clear alone, so the order of writing, opening and clicking decides what a window may delete.
 * Where two windows share one file, each holds its own record of the rows it has read.
 */
#include <QFileInfo>
#include <QFontMetricsF>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>

#include "EventRecordWindow.h"
#include "ViewerFixture.h"

namespace lumora {
namespace {

class EventRecordWindowTest : public test::ViewerFixture {
protected:
    // The clock stands still here, so all n rows carry the same time and only the number in the
    // text, counted from 0, tells them apart. A failed ASSERT leaves this helper, not the calling
    // test.
    void addEvents(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(records.AppendEventRow(QStringLiteral("Event %1").arg(i)));
    }
    static QStringList lines(EventRecordWindow& w) {
        QStringList out;
        auto* list = w.findChild<QListWidget*>(QStringLiteral("ListEvent"));
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    static QPushButton* clearButton(EventRecordWindow& w) {
        return w.findChild<QPushButton*>(QStringLiteral("Image6"));
    }
    // Counts in the file itself, not through a window, so that a list and the stored rows can be
    // seen to differ.
    int stored() { return count(QStringLiteral("EventRecord.db"), QStringLiteral("record")); }
};

// 199 is the largest log that the opening leaves alone: list and file both hold all the rows, and
// the oldest is still there.
TEST_F(EventRecordWindowTest, ListsTheLogInStoredOrderAndKeepsItBelowTheTrimSize) {
    addEvents(199);
    EventRecordWindow w(folder.path());
    EXPECT_EQ(w.objectName(), QStringLiteral("frmEventRecord"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Log File"));
    const QStringList shown = lines(w);
    ASSERT_EQ(shown.size(), 199);
    EXPECT_EQ(shown.first(), QStringLiteral("2026-03-07 15:05:00    Event 0"));
    EXPECT_EQ(shown.last(), QStringLiteral("2026-03-07 15:05:00    Event 198"));
    EXPECT_TRUE(clearButton(w)->isEnabled());
    EXPECT_EQ(stored(), 199);
}

// At 200 lines or more the opening lists them all, then lets only the oldest go: the newest 199
// stay, the outage the user opened the log for among them.
TEST_F(EventRecordWindowTest, ALogOfTwoHundredOrMoreKeepsItsNewest199) {
    // 200 is the limit itself, where a single row goes (Event 0, leaving 1 to 199); at 250 the
    // first 51 go and Event 51 to 249 stay.
    for (const int n : {200, 250}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(sql(QStringLiteral("EventRecord.db"), QStringLiteral("DELETE FROM record")));
        addEvents(n);
        QStringList newest;
        for (int i = n - 199; i < n; ++i)
            newest << QStringLiteral("2026-03-07 15:05:00    Event %1").arg(i);

        EventRecordWindow w(folder.path());
        const QStringList shown = lines(w);
        ASSERT_EQ(shown.size(), n);
        EXPECT_EQ(shown.first(), QStringLiteral("2026-03-07 15:05:00    Event 0"));
        EXPECT_EQ(shown.mid(n - 199), newest);
        EXPECT_TRUE(clearButton(w)->isEnabled());
        // The window still shows n lines while the file is already down to 199: the trim does not
        // touch the list.
        EXPECT_EQ(stored(), 199);

        // The next opening lists exactly the newest 199 and, below the limit, deletes nothing.
        {
            EventRecordWindow next(folder.path());
            EXPECT_EQ(lines(next), newest);
            EXPECT_EQ(stored(), 199);
        }
        // Clear in the first window still reaches the rows it listed that are left.
        clearButton(w)->click();
        EXPECT_TRUE(lines(w).isEmpty());
        EXPECT_FALSE(clearButton(w)->isEnabled());
        EXPECT_EQ(stored(), 0);
    }
}

// Three rows are read and a fourth is written after the opening. Clear empties the list but must
// leave that fourth row, which the user has not seen yet.
TEST_F(EventRecordWindowTest, ClearDeletesOnlyTheRowsThisWindowRead) {
    addEvents(3);
    EventRecordWindow w(folder.path());
    ASSERT_TRUE(records.AppendEventRow(QStringLiteral("AC FAILED!")));
    EXPECT_EQ(lines(w).size(), 3);  // the list never refreshes itself
    clearButton(w)->click();
    EXPECT_TRUE(lines(w).isEmpty());
    EXPECT_FALSE(clearButton(w)->isEnabled());
    EXPECT_EQ(stored(), 1);
    EventRecordWindow next(folder.path());
    EXPECT_EQ(lines(next), QStringList{QStringLiteral("2026-03-07 15:05:00    AC FAILED!")});
}

TEST_F(EventRecordWindowTest, ClearSparesAnEventWrittenUnderARowidItOnceRead) {
    // Another viewer empties the log; the next event may then take a rowid this window read.
    addEvents(3);
    EventRecordWindow w(folder.path());
    {
        EventRecordWindow other(folder.path());
        clearButton(other)->click();
    }
    ASSERT_EQ(stored(), 0);
    // One minute on, the new event differs from the rows read in time as well as in text, so a
    // rowid that matches is not enough reason to delete it.
    clock.setWallTime(clock.wallNow().addSecs(60));
    ASSERT_TRUE(records.AppendEventRow(QStringLiteral("AC FAILED!")));
    clearButton(w)->click();
    EXPECT_EQ(stored(), 1);
    EXPECT_FALSE(clearButton(w)->isEnabled());
}

TEST_F(EventRecordWindowTest, TwoViewersEachDeleteWhatTheyReadWithoutFailing) {
    addEvents(2);
    EventRecordWindow first(folder.path());
    EventRecordWindow second(folder.path());
    clearButton(first)->click();
    clearButton(second)->click();  // its rows are already gone
    EXPECT_EQ(stored(), 0);
    // A delete that finds no rows counts as done: the button goes off just as after a real one.
    EXPECT_FALSE(clearButton(second)->isEnabled());
}

TEST_F(EventRecordWindowTest, TheWidestLineSetsTheScrollWidth) {
    const QString wide(300, QLatin1Char('W'));
    ASSERT_TRUE(records.AppendEventRow(QStringLiteral("short")));
    ASSERT_TRUE(records.AppendEventRow(wide));
    EventRecordWindow w(folder.path());
    auto* list = w.findChild<QListWidget*>(QStringLiteral("ListEvent"));
    // Measured on the whole line as listed, with the time in front of the text, in the list's own
    // font; the window adds 10 to it.
    const int expected =
        int(std::lround(QFontMetricsF(list->font()).horizontalAdvance(lines(w).last())));
    EXPECT_EQ(w.horizontalExtent(), expected + 10);
    // A scroll bar gets its range when the list is laid out, so the window has to be shown before
    // the maximum is read.
    w.show();
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

TEST_F(EventRecordWindowTest, AnUnreadableLogOpensEmptyAndDeletesNothing) {
    // Missing: never created by the viewer.
    {
        test::TempFolder empty;
        EventRecordWindow w(empty.path());
        EXPECT_TRUE(lines(w).isEmpty());
        EXPECT_FALSE(clearButton(w)->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(empty.file(QStringLiteral("EventRecord.db"))));
    }
    // Not a database at all.
    {
        test::TempFolder junk;
        // These bytes carry no SQLite header, so reading fails. Comparing the content afterwards
        // shows that the viewer did not replace the file with a new database.
        junk.write(QStringLiteral("EventRecord.db"), QByteArray(4096, 'x'));
        EventRecordWindow w(junk.path());
        EXPECT_TRUE(lines(w).isEmpty());
        EXPECT_FALSE(clearButton(w)->isEnabled());
        EXPECT_EQ(junk.read(QStringLiteral("EventRecord.db")), QByteArray(4096, 'x'));
    }
}

TEST_F(EventRecordWindowTest, ALockedLogKeepsItsRowsWhenTheDeleteFails) {
    addEvents(200);
    records.setBusyTimeoutMs(0);
    {
        // Taken before the window opens, so that the trim at opening fails as well as the later
        // Clear; 200 rows is the smallest log for which both have something to delete.
        WriteLock lock(folder.file(QStringLiteral("EventRecord.db")));
        ASSERT_TRUE(lock.held());
        EventRecordWindow w(folder.path());
        EXPECT_EQ(lines(w).size(), 200);  // WAL readers are not blocked
        clearButton(w)->click();
        // A failed Clear keeps the lines and leaves the button on, so the user can try again once
        // the lock is gone.
        EXPECT_EQ(lines(w).size(), 200);
        EXPECT_TRUE(clearButton(w)->isEnabled());
    }
    EXPECT_EQ(stored(), 200);
}

}  // namespace
}  // namespace lumora
