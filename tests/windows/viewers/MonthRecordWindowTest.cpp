/*
 * Checks MonthRecordWindow against an SQLite record file in the fixture's folder, with the wall
 * clock set to noon on 1 June 2026 and message boxes recorded so that tests can read them. Tests
 * fill the table first and then open the window, because the grid, the pickers and the Clear
 * button are expected to reflect the rows found on opening. After that they act through the
 * widgets, found by object name, and compare the grid, the recorded messages and the row count
 * read over a separate connection.
 */
#include <QDateEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "MessageBoxService.h"
#include "MonthRecordWindow.h"
#include "ViewerFixture.h"

namespace lumora {
namespace {

const QString kMonth = QStringLiteral("MonthRecord.db");

class MonthRecordWindowTest : public test::ViewerFixture {
protected:
    // The base constructor has already opened the record stores by now, so this date governs only
    // what reads the clock later: the windows and AddMonthRecord.
    MonthRecordWindowTest() { clock.setWallTime(QDateTime(QDate(2026, 6, 1), QTime(12, 0))); }

    // Inserts the days in the given order and numbers them in "AC Fail" from 1, so a grid row can
    // be traced back to its insertion. A failed ASSERT leaves only this helper, not the calling
    // test.
    void addDays(const QStringList& days) {
        int n = 0;
        for (const QString& day : days)
            ASSERT_TRUE(sql(kMonth,
                            QStringLiteral("INSERT INTO MonthRecord (Date, \"AC Fail\") "
                                           "VALUES (?, ?)"),
                            {day, ++n}));
    }
    // Each call builds a separate window on the same file, clock and message recorder, which lets
    // a test hold two views of one table.
    std::unique_ptr<MonthRecordWindow> open() {
        return std::make_unique<MonthRecordWindow>(clock, messages, folder.path());
    }
    // The name must be the widget's exact object name: findChild returns null otherwise, and the
    // callers dereference the result directly.
    static QDateEdit* picker(QWidget& w, const char* name) {
        return w.findChild<QDateEdit*>(QString::fromLatin1(name));
    }
    static QPushButton* clearButton(QWidget& w) {
        return w.findChild<QPushButton*>(QStringLiteral("Image6"));
    }
    // Yields an empty string when nothing was shown, since last() must not be called on an empty
    // list.
    QString lastMessage() const {
        return messages.shown().isEmpty() ? QString() : messages.shown().last().text;
    }

    // Shared by every window of a test and never emptied here, so a test that opens several
    // windows compares against an earlier size.
    RecordingMessageBoxService messages;
    // Kept oldest first, the reverse of the grid's opening order; addDays gives these days the
    // counts 1 to 4.
    const QStringList days{"2026-04-03", "2026-04-05", "2026-05-04", "2026-05-20"};
};

TEST_F(MonthRecordWindowTest, OpensWithEveryDayNewestFirstAndPickersFromTheOldestDayToToday) {
    addDays(days);
    auto w = open();
    EXPECT_EQ(w->objectName(), QStringLiteral("frmMonthRecord"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Event Data "));
    EXPECT_EQ(column(*w, 0), (QStringList{"2026-05-20", "2026-05-04", "2026-04-05", "2026-04-03"}));
    // The counts run backwards with the dates, which shows that whole rows were sorted: 2026-05-20
    // was inserted fourth and carries 4.
    EXPECT_EQ(column(*w, 1), (QStringList{"4", "3", "2", "1"}));
    EXPECT_EQ(picker(*w, "DTPicker1")->date(), QDate(2026, 4, 3));
    EXPECT_EQ(picker(*w, "DTPicker2")->date(), QDate(2026, 6, 1));
    EXPECT_TRUE(clearButton(*w)->isEnabled());
    EXPECT_TRUE(messages.shown().isEmpty());  // opening is not a search
}

// A window's Clear has to recognise its rows by more than the rowid. In an ordinary SQLite rowid
// table numbering starts at 1 again once the table is empty, so today's row can take a number that
// the first window still remembers from 2026-04-03.
TEST_F(MonthRecordWindowTest, ClearSparesADayWrittenUnderARowidItOnceRead) {
    addDays(days);
    auto w = open();
    {
        auto other = open();
        clearButton(*other)->click();
    }
    ASSERT_EQ(count(kMonth, "MonthRecord"), 0);
    ASSERT_TRUE(records.AddMonthRecord(QStringLiteral("AC Fail")));  // today, a new row
    clearButton(*w)->click();
    EXPECT_EQ(count(kMonth, "MonthRecord"), 1);
}

TEST_F(MonthRecordWindowTest, APickerChangeSearchesOrRefusesTheRange) {
    struct Case {
        const char* what;
        QDate start;
        QDate end;
        // Selects the picker whose change triggers the search; the other one is set beforehand
        // with its signals blocked.
        bool endChanged;
        QString message;
        QStringList grid;
    };
    // A refused range is expected to leave all days in the grid, but oldest first, unlike the
    // order on opening.
    const QStringList allOldestFirst = days;
    // The edges are chosen to tell rules apart. With day and month swapped, 5 April to 4 May would
    // become 4 May to 5 April and be refused. 1 June is today and still allowed, 2 June is not. A
    // start of 5 June with an end of 1 June is answered with the end-before-start message, not the
    // one about today.
    const QList<Case> cases = {
        {"one day", {2026, 4, 5}, {2026, 4, 5}, true, {}, {"2026-04-05"}},
        {"day and month that could swap",
         {2026, 4, 5},
         {2026, 5, 4},
         true,
         {},
         {"2026-05-04", "2026-04-05"}},
        {"up to today",
         {2026, 4, 4},
         {2026, 6, 1},
         false,
         {},
         {"2026-05-20", "2026-05-04", "2026-04-05"}},
        {"end before start",
         {2026, 5, 1},
         {2026, 4, 1},
         true,
         MonthRecordWindow::kEndBeforeStart,
         allOldestFirst},
        {"end after today",
         {2026, 4, 1},
         {2026, 6, 2},
         true,
         MonthRecordWindow::kAfterToday,
         allOldestFirst},
        {"start after today and after the end",
         {2026, 6, 5},
         {2026, 6, 1},
         false,
         MonthRecordWindow::kEndBeforeStart,
         allOldestFirst},
        {"no day in range",
         {2026, 1, 1},
         {2026, 1, 31},
         true,
         MonthRecordWindow::kNothingFound,
         {}},
    };
    addDays(days);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window per case resets the pickers to 3 April and 1 June, so no case inherits the
        // range of the one before.
        auto w = open();
        const int before = int(messages.shown().size());
        QDateEdit* fixed = picker(*w, c.endChanged ? "DTPicker1" : "DTPicker2");
        QDateEdit* changed = picker(*w, c.endChanged ? "DTPicker2" : "DTPicker1");
        {
            // Without the blocker this setDate would start a search of its own on a half-set range
            // and could add a second message.
            const QSignalBlocker quiet(fixed);
            fixed->setDate(c.endChanged ? c.start : c.end);
        }
        // QDateEdit signals only a real change, so each case must move this picker off its opening
        // value; that is why "up to today" starts on 4 April and not on 3 April.
        changed->setDate(c.endChanged ? c.end : c.start);
        if (c.message.isEmpty()) {
            EXPECT_EQ(messages.shown().size(), before);
        } else {
            ASSERT_EQ(messages.shown().size(), before + 1);
            EXPECT_EQ(messages.shown().last().title, QStringLiteral("Lumora"));
        }
        EXPECT_EQ(c.message.isEmpty() ? QString() : lastMessage(), c.message);
        EXPECT_EQ(column(*w, 0), c.grid);
        // The pickers keep what the user chose.
        EXPECT_EQ(picker(*w, "DTPicker1")->date(), c.start);
    }
}

TEST_F(MonthRecordWindowTest, AnEmptyTableHasNothingToClearOrSearch) {
    auto w = open();
    EXPECT_FALSE(clearButton(*w)->isEnabled());
    EXPECT_EQ(picker(*w, "DTPicker1")->date(), QDate(2004, 1, 2));
    // The range from the fallback start to 1 May is valid in itself, so the message can only come
    // from the table being empty.
    picker(*w, "DTPicker2")->setDate(QDate(2026, 5, 1));
    EXPECT_EQ(lastMessage(), QString::fromLatin1(MonthRecordWindow::kNoCurrentRecord));
    EXPECT_EQ(messages.shown().size(), 1);
}

TEST_F(MonthRecordWindowTest, ClearAfterASearchDeletesOnlyTheSearchedDays) {
    addDays(days);
    auto w = open();
    {
        const QSignalBlocker quiet(picker(*w, "DTPicker1"));
        // Set silently so that the change of the end below runs the only search, over 1 to 31 May.
        picker(*w, "DTPicker1")->setDate(QDate(2026, 5, 1));
    }
    picker(*w, "DTPicker2")->setDate(QDate(2026, 5, 31));
    ASSERT_EQ(column(*w, 0), (QStringList{"2026-05-20", "2026-05-04"}));
    // A day counted after the search is not in the view and survives the Clear.
    records.AddMonthRecord(QStringLiteral("AC Fail"));
    clearButton(*w)->click();
    EXPECT_TRUE(column(*w, 0).isEmpty());
    EXPECT_FALSE(clearButton(*w)->isEnabled());
    // Four days plus today's row, less the two May days that were in view, leaves three.
    EXPECT_EQ(count(kMonth, QStringLiteral("MonthRecord")), 3);

    picker(*w, "DTPicker1")->setDate(QDate(2026, 4, 1));
    // The end stays at 31 May, so today's new row lies outside the range.
    EXPECT_EQ(column(*w, 0), (QStringList{"2026-04-05", "2026-04-03"}));
}

TEST_F(MonthRecordWindowTest, AnUnreadableOrLockedFileLosesNoDay) {
    {
        test::TempFolder empty;
        MonthRecordWindow w(clock, messages, empty.path());
        EXPECT_FALSE(clearButton(w)->isEnabled());
        EXPECT_EQ(picker(w, "DTPicker1")->date(), QDate(2004, 1, 2));
        picker(w, "DTPicker2")->setDate(QDate(2026, 5, 1));
        EXPECT_FALSE(lastMessage().isEmpty());  // the failure's own text
    }
    addDays(days);
    auto w = open();
    {
        WriteLock lock(folder.file(kMonth));
        // Without the lock the click would simply delete the days, and the checks below would say
        // nothing about a locked file.
        ASSERT_TRUE(lock.held());
        clearButton(*w)->click();
    }
    // The lock is released by now, so count() can read the file; the rows must remain both there
    // and in the grid, with Clear still enabled for another try.
    EXPECT_EQ(column(*w, 0).size(), 4);
    EXPECT_TRUE(clearButton(*w)->isEnabled());
    EXPECT_EQ(count(kMonth, QStringLiteral("MonthRecord")), 4);
}

}  // namespace
}  // namespace lumora
