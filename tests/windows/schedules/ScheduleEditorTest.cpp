/*
 * Drives the schedule editor through its own widgets and compares it with the ini file: a test
 * seeds keys of the Schema section, opens the editor for the weekly or the special family, changes
 * ticks and times, saves, and reads the keys back. Seeds have to be in place before open(), as the
 * widgets are checked against them right after it. One unnumbered flag per action sums up the
 * slots. The last test also runs the fixture's clock, so that a warning is counting while the
 * editor saves.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QTimeEdit>

#include "ScheduleEditor.h"
#include "ScheduleFixture.h"

namespace lumora::test {
namespace {

class ScheduleEditorTest : public ScheduleFixture {
public:
    ScheduleEditor* open(ScheduleFamily family) {
        auto* editor = new ScheduleEditor(family, context, checks, &form());
        editor->show();
        return editor;
    }
    void click(ScheduleEditor* editor, const char* image) {
        editor->findChild<QToolButton*>(QString::fromLatin1(image))->click();
    }
    QString key(const QString& name) const { return ini("Schema", name); }
};

TEST_F(ScheduleEditorTest, EmptyFileOpensAllOffAndSavesEveryKeyOff) {
    for (ScheduleFamily family : {ScheduleFamily::Weekly, ScheduleFamily::Special}) {
        QPointer<ScheduleEditor> editor = open(family);
        for (int k = 1; k <= 7; ++k) {
            EXPECT_FALSE(editor->shutBox(k)->isChecked());
            EXPECT_FALSE(editor->restartBox(k)->isChecked());
            EXPECT_TRUE(editor->shutTime(k)->isEnabled());
            EXPECT_EQ(editor->shutTime(k)->time(), QTime(12, 0, 0));
        }
        click(editor, "Image5");
        // No event loop runs here, so a deletion put off with deleteLater() would stay queued and
        // the QPointer would not turn null; this call delivers it at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(editor.isNull());
        const QString p = ScheduleStore::prefix(family);
        for (int k = 1; k <= 7; ++k) {
            EXPECT_EQ(key(p + "ShutFlag" + QString::number(k)), "0");
            EXPECT_EQ(key(p + "ShutTime" + QString::number(k)), "None");
            EXPECT_EQ(key(p + "RebootFlag" + QString::number(k)), "0");
            EXPECT_EQ(key(p + "RebootTime" + QString::number(k)), "None");
        }
        EXPECT_EQ(key(p + "ShutFlag"), "0");
        EXPECT_EQ(key(p + "RebootFlag"), "0");
    }
    // An absent key reads as an empty string, so None proves that the special save wrote a date
    // key even for a slot that is off.
    EXPECT_EQ(key("SchemaSpecialShutYear4"), "None");
    EXPECT_EQ(key("SchemaEveryShutYear4"), "");  // the weekly family has no dates
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ScheduleEditorTest, WeeklySaveWritesTheTicksAndSummaryAndReopensThem) {
    setIni("Schema", "SchemaEveryShutFlag3", "1");
    setIni("Schema", "SchemaEveryShutTime3", "21:00:00");
    setIni("Schema", "SchemaEveryRebootFlag3", "1");
    setIni("Schema", "SchemaEveryRebootTime3", "22:00:00");
    ScheduleEditor* editor = open(ScheduleFamily::Weekly);
    ASSERT_TRUE(editor->shutBox(3)->isChecked());
    EXPECT_EQ(editor->shutTime(3)->time(), QTime(21, 0, 0));
    // The numbers in the object names do not follow the slots: Check10 is the shutdown box of slot
    // 3. Comparing pointers proves that name and accessor lead to the same widget, not just to
    // equal values.
    EXPECT_EQ(editor->findChild<QCheckBox*>("Check10"), editor->shutBox(3));
    EXPECT_EQ(editor->findChild<QTimeEdit*>("DTPicker3"), editor->restartTime(3));

    editor->restartBox(3)->setChecked(false);  // restart off on a day that had one
    EXPECT_FALSE(editor->restartTime(3)->isEnabled());
    editor->shutBox(1)->setChecked(true);
    editor->shutTime(1)->setTime(QTime(22, 15, 30));
    editor->restartBox(1)->setChecked(true);
    editor->restartTime(1)->setTime(QTime(23, 0, 0));
    EXPECT_TRUE(editor->save());

    EXPECT_EQ(key("SchemaEveryShutFlag1"), "1");
    EXPECT_EQ(key("SchemaEveryShutTime1"), "22:15:30");
    EXPECT_EQ(key("SchemaEveryRebootFlag1"), "1");
    EXPECT_EQ(key("SchemaEveryRebootTime1"), "23:00:00");
    EXPECT_EQ(key("SchemaEveryShutTime3"), "21:00:00");
    EXPECT_EQ(key("SchemaEveryRebootFlag3"), "0");
    // Unticking drops the stored restart time: 22:00:00 was seeded for day 3 and None replaces it,
    // while the untouched shutdown time stays 21:00:00.
    EXPECT_EQ(key("SchemaEveryRebootTime3"), "None");
    EXPECT_EQ(key("SchemaEveryShutFlag"), "1");
    EXPECT_EQ(key("SchemaEveryRebootFlag"), "1");

    ScheduleEditor* again = open(ScheduleFamily::Weekly);
    EXPECT_EQ(again->shutTime(1)->time(), QTime(22, 15, 30));
    EXPECT_FALSE(again->restartBox(3)->isChecked());
}

TEST_F(ScheduleEditorTest, RestartWithoutShutdownIsRefusedAndWrittenOff) {
    // Set beforehand so that both outcomes show: the refused save leaves the alarm shown, the
    // accepted one further down clears it.
    checks->setAlarmShown(true);
    ScheduleEditor* editor = open(ScheduleFamily::Weekly);
    editor->restartBox(2)->setChecked(true);
    editor->restartBox(5)->setChecked(true);
    editor->shutBox(6)->setChecked(true);
    EXPECT_FALSE(editor->save());
    // One save reports both bad days in slot order, slot 2 as Tuesday and slot 5 as Friday. Slot 6
    // has a shutdown without a restart, which is allowed and gives no message.
    EXPECT_EQ(messages.texts(), (QStringList{"Tuesday setting error!", "Friday setting error!"}));
    EXPECT_EQ(messages.shown().first().title, "Lumora");
    EXPECT_EQ(editor->restartBox(2)->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(checks->alarmShown());
    // A refused save still changes the file: the restart of day 2 is stored as off, and the valid
    // shutdown of day 6 is kept.
    EXPECT_EQ(key("SchemaEveryRebootFlag2"), "0");
    EXPECT_EQ(key("SchemaEveryShutFlag6"), "1");
    EXPECT_EQ(key("SchemaEveryShutFlag"), "1");
    EXPECT_EQ(key("SchemaEveryRebootFlag"), "0");  // a refused restart does not count

    editor->restartBox(2)->setChecked(false);
    editor->shutBox(5)->setChecked(true);
    EXPECT_TRUE(editor->save());
    EXPECT_FALSE(checks->alarmShown());
    EXPECT_EQ(key("SchemaEveryRebootFlag5"), "1");
    EXPECT_EQ(key("SchemaEveryRebootFlag"), "1");
}

TEST_F(ScheduleEditorTest, SpecialEditorStoresDatesInOneFormAndReadsThemBack) {
    setIni("Schema", "SchemaSpecialShutFlag2", "1");
    setIni("Schema", "SchemaSpecialShutYear2", "2026-12-24");
    setIni("Schema", "SchemaSpecialShutTime2", "18:30:00");
    // Hand-edited or written under other regional settings: inactive for the checks, so the
    // editor shows it off instead of saving a made-up date or time.
    setIni("Schema", "SchemaSpecialShutFlag3", "1");
    setIni("Schema", "SchemaSpecialShutYear3", "24.12.2026");
    setIni("Schema", "SchemaSpecialShutTime3", "18:30:00");
    ScheduleEditor* editor = open(ScheduleFamily::Special);
    // Date and time pickers are not numbered in a fixed order: restart 1 has its date in DTPicker1
    // and its time in DTPicker2, but shutdown 2 has its time in DTPicker17 and its date in
    // DTPicker18.
    EXPECT_EQ(editor->findChild<QDateEdit*>("DTPicker18"), editor->shutDate(2));
    EXPECT_EQ(editor->findChild<QTimeEdit*>("DTPicker17"), editor->shutTime(2));
    EXPECT_EQ(editor->findChild<QDateEdit*>("DTPicker1"), editor->restartDate(1));
    EXPECT_EQ(editor->findChild<QTimeEdit*>("DTPicker2"), editor->restartTime(1));
    ASSERT_TRUE(editor->shutBox(2)->isChecked());
    EXPECT_EQ(editor->shutDate(2)->date(), QDate(2026, 12, 24));
    EXPECT_FALSE(editor->shutBox(3)->isChecked());
    // An unreadable date falls back to the fixture's current day, 2026-03-11, though the text
    // names 24 December.
    EXPECT_EQ(editor->shutDate(3)->date(), kToday);

    editor->restartBox(2)->setChecked(true);
    editor->restartDate(2)->setDate(QDate(2026, 12, 25));
    editor->restartTime(2)->setTime(QTime(7, 5, 0));
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(key("SchemaSpecialShutYear2"), "2026-12-24");
    EXPECT_EQ(key("SchemaSpecialShutTime2"), "18:30:00");
    EXPECT_EQ(key("SchemaSpecialRebootYear2"), "2026-12-25");
    EXPECT_EQ(key("SchemaSpecialRebootTime2"), "07:05:00");
    EXPECT_EQ(key("SchemaSpecialShutFlag3"), "0");
    EXPECT_EQ(key("SchemaSpecialShutFlag"), "1");
    EXPECT_EQ(key("SchemaSpecialRebootFlag"), "1");
    EXPECT_EQ(ScheduleStore::parseDate(key("SchemaSpecialShutYear2")), QDate(2026, 12, 24));
}

TEST_F(ScheduleEditorTest, SavingCallsACountingWarningOffAndCancelWritesNothing) {
    setIni("AlarmMessage", "ShutTimeMessage", "1");
    // Due at 12:00:30 with a lead of one minute, so the first timer tick after 100 ms already
    // falls within the lead and opens the warning.
    weekly(3, at(30));
    timer("T_Everyday")->start();
    clock.advance(100);
    ASSERT_TRUE(warning());

    ScheduleEditor* cancelled = open(ScheduleFamily::Weekly);
    cancelled->shutBox(3)->setChecked(false);
    click(cancelled, "Image6");
    EXPECT_EQ(key("SchemaEveryShutFlag3"), "1");
    EXPECT_TRUE(warning());

    ScheduleEditor* editor = open(ScheduleFamily::Weekly);
    editor->shutBox(3)->setChecked(false);
    EXPECT_TRUE(editor->save());
    // The warning is gone without any advance of the clock, so the save itself ends it, not a
    // later timer tick.
    EXPECT_FALSE(warning());
    EXPECT_EQ(events().last(), ScheduleWarningWindow::kRelieveText);
    EXPECT_EQ(todaysCounts(), "0|0|1");
    // A full minute takes the clock past 12:00:30, when the unticked shutdown was due; neither a
    // warning nor a pending road may appear.
    clock.advance(60000);
    EXPECT_FALSE(warning());
    EXPECT_FALSE(road.isPending());
}

}  // namespace
}  // namespace lumora::test
