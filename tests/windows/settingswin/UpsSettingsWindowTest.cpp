/*
 * Exercises the UPS settings window against a fake serial port and the fixture's UpsConfigure.ini.
 * Tests seed the file, open the window, set boxes and lists by object name, press a button, and
 * then check the file, the messages, the port and the numbers reported through serialPortMoved.
 * Opening fills in missing timings, and the Check1 box and Image7 write at once, while the other
 * settings wait for Image5. Image5 checks the values first and, if one is refused, writes nothing
 * and leaves the window open on the page of that value. Image6 closes without undoing what was
 * already written.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <vector>

#include "FakeSerialPort.h"
#include "MonitorFixture.h"
#include "QtPrinters.h"
#include "UpsSettingsWindow.h"

namespace lumora::test {
namespace {

// Parallel to kTimeBoxes: index i is one timing, as a key here and as a line edit there. Value
// lists such as {"5", "60", "10", "10", "1"} follow the same order throughout the tests.
const QStringList kTimeKeys = {"CutACTimeMessage", "ShutTimeMessage", "ShutAlarmTimeMessage",
                               "BatteryTime", "BatteryEndTime"};
const QStringList kTimeBoxes = {"TextCutACTime", "TextShutTime", "TextShutAlarmTime",
                                "TextBatteryTime", "TextBatteryEndTime"};

class UpsSettingsWindowTest : public MonitorFixture {
protected:
    UpsSettingsWindowTest() {
        // Records each port number the window reports, in order, so that a test can tell a
        // reported move from a port that was left alone.
        context.serialPortMoved = [this](int port) { moves << port; };
    }
    // A file as a earlier run of the settings windows left it.
    void setUsualFile() {
        setIni("AlarmMessage", "NormalMessage", "UPS is  Normal !");
        // The same values a first opening writes, so opening a window on this file changes no
        // timing.
        const QStringList values = {"5", "60", "10", "10", "1"};
        for (int i = 0; i < 5; ++i) setIni("AlarmMessage", kTimeKeys[i], values[i]);
        setIni("DataRecord", "HistoryTimerDelay", "5");
    }
    UpsSettingsWindow* open() {
        // Deleted here, before the harness sweeps the top-level widgets: a list's pop-up is one
        // of them and goes with its window.
        opened_.push_back(std::make_unique<UpsSettingsWindow>(context, &port));
        opened_.back()->show();
        // The vector keeps ownership, so the returned pointer stays valid after the window closes
        // and even after a second open().
        return opened_.back().get();
    }
    QStringList timesInFile() const {
        QStringList out;
        for (const QString& key : kTimeKeys) out << ini("AlarmMessage", key);
        return out;
    }
    static QLineEdit* box(QWidget* w, const QString& name) {
        return w->findChild<QLineEdit*>(name);
    }
    static QComboBox* list(QWidget* w, const QString& name) {
        return w->findChild<QComboBox*>(name);
    }
    static QStringList times(QWidget* w) {
        QStringList out;
        for (const QString& name : kTimeBoxes) out << box(w, name)->text();
        return out;
    }
    static void click(QWidget* w, const QString& name) {
        // Buttons come in two widget classes, so the name is tried as a tool button first and then
        // as a push button. A name that matches neither leaves a null pointer in the last call.
        if (auto* picture = w->findChild<QToolButton*>(name))
            picture->click();
        else
            w->findChild<QPushButton*>(name)->click();
    }

    FakeSerialPort port{clock};
    QList<int> moves;
    // Declared last so that it is destroyed first: the windows hold a pointer to port, and the
    // callback in context writes to moves, so both must outlive them.
    std::vector<std::unique_ptr<UpsSettingsWindow>> opened_;
};

TEST_F(UpsSettingsWindowTest, FirstOpeningWritesTheFirstRunTimingsAndKeepsThemAfterCancel) {
    UpsSettingsWindow* w = open();
    EXPECT_EQ(w->objectName(), "frmEnviroment2");
    EXPECT_EQ(w->windowTitle(), "UPS  Setting Configure");
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(timesInFile(), QStringList({"5", "60", "10", "10", "1"}));
    EXPECT_EQ(times(w), QStringList({"5", "60", "10", "10", "1"}));
    EXPECT_EQ(ini("DataRecord", "HistoryTimerDelay"), "5");
    EXPECT_EQ(box(w, "TextRecordTime")->text(), "5");
    // Opening fills in the five timings and the recording interval only. The shutdown lead and the
    // recording switch stay absent until the user acts.
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "");
    EXPECT_EQ(ini("DataRecord", "HistoryZiLiao"), "");
    // With no stored choice the lists stay unselected instead of showing their first entry, so a
    // blank list can be told from a chosen COM1.
    EXPECT_EQ(list(w, "ComboPort")->currentIndex(), -1);
    EXPECT_EQ(list(w, "Combo1")->currentText(), "");
    click(w, "Image6");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(timesInFile(), QStringList({"5", "60", "10", "10", "1"}));
}

// ShutTimeMessage is empty and BatteryEndTime is absent. Both count as missing and get 60 and 1,
// while the three timings already present are kept.
TEST_F(UpsSettingsWindowTest, OpeningFillsOnlyMissingTimingsAndShowsWhatTheFileHolds) {
    // No alarm texts yet (a folder not set up by the editor), but timings of the user's own.
    setIni("AlarmMessage", "CutACTimeMessage", "30");
    setIni("AlarmMessage", "ShutTimeMessage", "");
    setIni("AlarmMessage", "ShutAlarmTimeMessage", "20");
    setIni("AlarmMessage", "BatteryTime", "15");
    setIni("AlarmMessage", "BefoShutDownTime", "600");
    UpsSettingsWindow* w = open();
    const QStringList expected = {"30", "60", "20", "15", "1"};
    EXPECT_EQ(timesInFile(), expected);
    EXPECT_EQ(times(w), expected);
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "600");
    click(w, "Image6");
    EXPECT_EQ(timesInFile(), expected);
}

TEST_F(UpsSettingsWindowTest, LoadingShowsTheStoredValuesThroughTheFilters) {
    setUsualFile();
    // Loaded text goes through the same filters as typed text: 75 is lowered to the limit of 60,
    // and "abc" leaves the box empty. The recording interval has no such filter, so "x9" is shown
    // unchanged.
    setIni("AlarmMessage", "ShutAlarmTimeMessage", "75");
    setIni("AlarmMessage", "BatteryTime", "abc");
    setIni("DataRecord", "HistoryTimerDelay", "x9");
    setIni("DataRecord", "HistoryZiLiao", "1");
    // The Type keys hold list positions counted from 0. Position 4 is USB, stop position 1 is
    // "1.5" and lead position 3 is "180". Position 7 lies outside the data list and leaves it
    // unselected.
    setIni("Mscomm", "ComboPortType", "4");
    setIni("Mscomm", "ComboDataType", "7");
    setIni("Mscomm", "ComboStopType", "1");
    setIni("AlarmMessage", "BefoShutDownTimeType", "3");
    UpsSettingsWindow* w = open();
    EXPECT_EQ(times(w), QStringList({"5", "60", "60", "", "1"}));
    EXPECT_EQ(box(w, "TextRecordTime")->text(), "x9");
    EXPECT_TRUE(w->findChild<QCheckBox*>("Check1")->isChecked());
    EXPECT_TRUE(state.historyEnabled);
    EXPECT_EQ(list(w, "ComboPort")->currentText(), "USB");
    // USB disables the four serial lists but does not blank them: ComboStop still shows its stored
    // choice below.
    for (const char* name : {"ComboRate", "ComboCheck", "ComboData", "ComboStop"})
        EXPECT_FALSE(list(w, name)->isEnabled()) << name;
    EXPECT_EQ(list(w, "ComboData")->currentIndex(), -1);
    EXPECT_EQ(list(w, "ComboStop")->currentText(), "1.5");
    EXPECT_EQ(list(w, "Combo1")->currentText(), "180");

    list(w, "ComboPort")->setCurrentIndex(1);
    EXPECT_TRUE(list(w, "ComboRate")->isEnabled());
}

TEST_F(UpsSettingsWindowTest, TabsShowOnePageAndDefaultOnlyOffTheCommunicationPage) {
    setUsualFile();
    UpsSettingsWindow* w = open();
    // isVisible() is true only when the widget's parents are shown too, so the window has to be
    // open when this runs.
    const auto shown = [w] {
        QStringList out;
        for (const char* f : {"fraCommunication", "fraRecord", "fraAlarmTime", "fraAlarmSpecial"})
            if (w->findChild<QWidget*>(f)->isVisible()) out << f;
        return out;
    };
    EXPECT_EQ(shown(), QStringList({"fraCommunication"}));
    EXPECT_FALSE(w->findChild<QWidget*>("Image7")->isVisible());
    click(w, "Image3");
    EXPECT_EQ(shown(), QStringList({"fraRecord"}));
    EXPECT_TRUE(w->findChild<QWidget*>("Image7")->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>("Label26")->isVisible());
    click(w, "Image4");
    EXPECT_EQ(shown(), QStringList({"fraAlarmSpecial"}));
    click(w, "Image8");
    EXPECT_FALSE(w->findChild<QWidget*>("Image7")->isVisible());
}

// The box writes HistoryZiLiao and updates state.historyEnabled on each click, without waiting for
// OK. The third click is followed by Image6, and the "1" it wrote remains.
TEST_F(UpsSettingsWindowTest, TheRecordingBoxTakesEffectAtOnceEvenWhenCancelled) {
    setUsualFile();
    UpsSettingsWindow* w = open();
    auto* check = w->findChild<QCheckBox*>("Check1");
    check->click();
    EXPECT_EQ(ini("DataRecord", "HistoryZiLiao"), "1");
    EXPECT_TRUE(state.historyEnabled);
    check->click();
    EXPECT_EQ(ini("DataRecord", "HistoryZiLiao"), "0");
    EXPECT_FALSE(state.historyEnabled);
    check->click();
    click(w, "Image6");
    EXPECT_EQ(ini("DataRecord", "HistoryZiLiao"), "1");
}

TEST_F(UpsSettingsWindowTest, DefaultWritesTheDefaultTimingsAtOnceAndShowsThem) {
    setUsualFile();
    setIni("AlarmMessage", "BefoShutDownTime", "600");
    setIni("Mscomm", "ComboPort", "2");
    UpsSettingsWindow* w = open();
    box(w, "TextRecordTime")->setText("30");
    // Image7 is hidden on the page the window opens with, so another tab is chosen first, as a
    // user would have to.
    click(w, "Image2");
    click(w, "Image7");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ini("DataRecord", "HistoryTimerDelay"), "5");
    // These are not the first-run timings: ShutTimeMessage is 1 instead of 60 and BatteryTime is 5
    // instead of 10. Swapping the two sets would make this fail.
    EXPECT_EQ(timesInFile(), QStringList({"5", "1", "10", "5", "1"}));
    EXPECT_EQ(times(w), QStringList({"5", "1", "10", "5", "1"}));
    EXPECT_EQ(box(w, "TextRecordTime")->text(), "5");
    // The shutdown lead's default is the same in the file and in the list.
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "120");
    EXPECT_EQ(list(w, "Combo1")->currentText(), "120");
    // The defaults cover timings and the shutdown lead but leave the stored port alone.
    EXPECT_EQ(ini("Mscomm", "ComboPort"), "2");
    click(w, "Image6");
    // Image6 does not restore the earlier timings, since Image7 had already written the new ones.
    EXPECT_EQ(timesInFile(), QStringList({"5", "1", "10", "5", "1"}));
}

TEST_F(UpsSettingsWindowTest, OkWritesEverySettingAndCloses) {
    setUsualFile();
    port.open(2);
    UpsSettingsWindow* w = open();
    list(w, "ComboPort")->setCurrentIndex(1);  // COM2, the port already in use
    list(w, "ComboRate")->setCurrentIndex(2);
    list(w, "ComboCheck")->setCurrentIndex(1);
    list(w, "ComboData")->setCurrentIndex(0);
    list(w, "ComboStop")->setCurrentIndex(1);
    w->findChild<QCheckBox*>("Check1")->setChecked(true);
    box(w, "TextRecordTime")->setText("12");
    const QStringList typed = {"9", "30", "20", "15", "2"};
    for (int i = 0; i < 5; ++i) box(w, kTimeBoxes[i])->setText(typed[i]);
    // Typed text that equals a list entry counts as that entry: 240 is stored together with its
    // position, 4.
    list(w, "Combo1")->setEditText("240");
    click(w, "Image5");

    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(messages.texts().isEmpty());
    const QStringList mscomm = {"ComboPort",  "ComboPortType",  "ComboRate", "ComboRateType",
                                "ComboCheck", "ComboCheckType", "ComboData", "ComboDataType",
                                "ComboStop",  "ComboStopType"};
    QStringList written;
    for (const QString& key : mscomm) written << ini("Mscomm", key);
    // Each list stores a value and a position. For the port these differ by one: position 1 is
    // COM2 and is stored as "2" and "1".
    EXPECT_EQ(written, QStringList({"2", "1", "9600", "2", "o", "1", "4", "0", "1.5", "1"}));
    EXPECT_EQ(ini("DataRecord", "HistoryZiLiao"), "1");
    EXPECT_EQ(ini("DataRecord", "HistoryTimerDelay"), "12");
    EXPECT_EQ(timesInFile(), typed);
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "240");
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTimeType"), "4");
    // The port in use was chosen again: it is left as it is.
    EXPECT_EQ(port.openCount(), 1);
    EXPECT_TRUE(moves.isEmpty());
}

// USB is position 4 and is stored as port 5. The chosen rate is not written, because it belongs to
// the serial line, and 90 is not a list entry, so the stored lead of 180 stays. The open COM1 is
// neither closed nor moved here.
TEST_F(UpsSettingsWindowTest, UsbAndATypedShutdownLeadLeaveTheirKeysAndThePortAlone) {
    setUsualFile();
    setIni("AlarmMessage", "BefoShutDownTime", "180");
    port.open(1);
    UpsSettingsWindow* w = open();
    list(w, "ComboPort")->setCurrentIndex(4);
    list(w, "ComboRate")->setCurrentIndex(1);
    list(w, "Combo1")->setEditText("90");
    click(w, "Image5");
    EXPECT_EQ(ini("Mscomm", "ComboPort"), "5");
    EXPECT_EQ(ini("Mscomm", "ComboPortType"), "4");
    EXPECT_EQ(ini("Mscomm", "ComboRate"), "");
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "180");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portNumber(), 1);
    EXPECT_TRUE(moves.isEmpty());
}

TEST_F(UpsSettingsWindowTest, AnotherComPortMovesTheSerialPortAndTheLinkKeepsTryingIt) {
    setUsualFile();
    port.open(1);
    UpsSettingsWindow* w = open();
    list(w, "ComboPort")->setCurrentIndex(2);
    click(w, "Image5");
    EXPECT_EQ(ini("Mscomm", "ComboPort"), "3");
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portNumber(), 3);
    EXPECT_EQ(moves, QList<int>({3}));

    // A port that cannot be opened now is still handed to the link, which retries it.
    port.setPlugged(false);
    w = open();
    list(w, "ComboPort")->setCurrentIndex(3);
    click(w, "Image5");
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(port.isOpen());
    // The list holds both saves: 3 from the first window and 4 from the second.
    EXPECT_EQ(moves, QList<int>({3, 4}));
    EXPECT_TRUE(messages.texts().isEmpty());
}

// An unselected port list means the stored port, not no port: COM1 is open, the file says 2, and
// OK moves the connection to 2.
TEST_F(UpsSettingsWindowTest, NoPortChosenReopensThePortStoredInTheFile) {
    setUsualFile();
    setIni("Mscomm", "ComboPort", "2");
    port.open(1);
    UpsSettingsWindow* w = open();
    click(w, "Image5");
    EXPECT_EQ(port.portNumber(), 2);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(moves, QList<int>({2}));
}

TEST_F(UpsSettingsWindowTest, ARefusedValueIsNamedWithItsBoundsOnItsOwnPage) {
    struct Case {
        const char* name;
        QStringList times;  // the five alarm-time fields
        QString interval;
        QString message;
        const char* page;
    };
    const QString integrity = "Message no Integrity,Please inpuit Message!\n";
    const QList<Case> cases = {
        {"empty battery life",
         {"5", "60", "10", "", "1"},
         "5",
         integrity + "Expected Battery Life: a number from 1 to 1440 Minutes",
         "fraAlarmSpecial"},
        {"no AC delay",
         {"0", "60", "10", "10", "1"},
         "5",
         integrity + "First Warning Time After AC Fail: a number from 1 to 86400 Seconds",
         "fraAlarmTime"},
        {"battery low of a day and more",
         {"5", "1440", "10", "10", "1441"},
         "5",
         integrity + "Battery Life When Low: a number from 1 to 1440 Minutes",
         "fraAlarmSpecial"},
        {"empty interval",
         {"5", "60", "10", "10", "1"},
         "",
         integrity + "Set Interval to: a number from 1 to 86400 Seconds",
         "fraRecord"},
        {"interval 0",
         {"5", "60", "10", "10", "1"},
         "0",
         integrity + "Set Interval to: a number from 1 to 86400 Seconds",
         "fraRecord"},
        {"interval not a number",
         {"5", "60", "10", "10", "1"},
         "5s",
         integrity + "Set Interval to: a number from 1 to 86400 Seconds",
         "fraRecord"},
        {"battery low above warning",
         {"5", "3", "10", "10", "5"},
         "5",
         "You must to let it smaller than 3",
         "fraAlarmSpecial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness of its own gives each case a new file and an empty message list, so one
        // refusal cannot hide another.
        MonitorHarness h;
        FakeSerialPort p{h.clock};
        h.setIni("AlarmMessage", "NormalMessage", "x");
        // No case uses 7, so a timing written before the refusal would show up in the checks
        // below.
        for (const QString& key : kTimeKeys) h.setIni("AlarmMessage", key, "7");
        h.setIni("DataRecord", "HistoryTimerDelay", "7");
        // Created after h and p and therefore destroyed before them, since the window uses both.
        auto owned = std::make_unique<UpsSettingsWindow>(h.context, &p);
        UpsSettingsWindow* w = owned.get();
        w->show();
        // The port and the lead are valid changes made beside the bad value. They show that a
        // refusal holds back the whole save, not just the faulty field.
        list(w, "ComboPort")->setCurrentIndex(2);
        list(w, "Combo1")->setEditText("300");
        for (int i = 0; i < 5; ++i) box(w, kTimeBoxes[i])->setText(c.times[i]);
        box(w, "TextRecordTime")->setText(c.interval);
        click(w, "Image5");
        EXPECT_EQ(h.messages.texts(), QStringList({c.message}));
        // Stops the test when there is no message, because the next line indexes the list.
        ASSERT_EQ(h.messages.shown().size(), 1);
        EXPECT_EQ(h.messages.shown()[0].title, "Lumora");
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->findChild<QWidget*>(c.page)->isVisible());
        for (const QString& key : kTimeKeys) EXPECT_EQ(h.ini("AlarmMessage", key), "7");
        EXPECT_EQ(h.ini("DataRecord", "HistoryTimerDelay"), "7");
        EXPECT_EQ(h.ini("AlarmMessage", "BefoShutDownTime"), "");
        EXPECT_EQ(h.ini("Mscomm", "ComboPort"), "");
        EXPECT_FALSE(p.isOpen());
    }
}

TEST_F(UpsSettingsWindowTest, ValuesBeyondTheButtonBoundsAreStoredAsTyped) {
    // The buttons stop at 60, 50, 120, 999 and 10; a typed or stored value beyond them is the
    // user's and is kept, and never blocks the save of anything else.
    setUsualFile();
    setIni("DataRecord", "HistoryTimerDelay", "120");
    setIni("AlarmMessage", "CutACTimeMessage", "90");
    port.open(1);
    UpsSettingsWindow* w = open();
    EXPECT_EQ(box(w, "TextRecordTime")->text(), "120");
    EXPECT_EQ(box(w, "TextCutACTime")->text(), "90");
    list(w, "ComboPort")->setCurrentIndex(2);
    click(w, "Image5");
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ini("Mscomm", "ComboPort"), "3");
    EXPECT_EQ(ini("DataRecord", "HistoryTimerDelay"), "120");
    EXPECT_EQ(ini("AlarmMessage", "CutACTimeMessage"), "90");

    w = open();
    // Each value is one above the button limit of its box, except the third: its filter lowers
    // anything above 60, so 60 is the most it can hold. The battery-low value, 11, also has to
    // stay at or below 121 to be accepted.
    const QStringList typed = {"51", "121", "60", "1000", "11"};
    for (int i = 0; i < 5; ++i) box(w, kTimeBoxes[i])->setText(typed[i]);
    box(w, "TextRecordTime")->setText("61");
    click(w, "Image5");
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(timesInFile(), typed);
    EXPECT_EQ(ini("DataRecord", "HistoryTimerDelay"), "61");
}

TEST_F(UpsSettingsWindowTest, BatteryLowWarningColourGoesAtTheNextChangeAndEqualTimesPass) {
    setUsualFile();
    UpsSettingsWindow* w = open();
    QLineEdit* low = box(w, "TextBatteryEndTime");
    box(w, "TextShutTime")->setText("3");
    low->setText("5");
    click(w, "Image5");
    EXPECT_EQ(messages.shown().at(0).icon, QMessageBox::Warning);
    // The refused box is marked by its background, and changing its text is enough to clear the
    // mark, before OK is pressed again.
    EXPECT_EQ(low->palette().color(QPalette::Base), QColor(255, 123, 223));
    // Equal to TextShutTime. Only a larger battery-low value is refused, so the second OK saves 3
    // and closes.
    low->setText("3");
    EXPECT_EQ(low->palette().color(QPalette::Base), QColor(Qt::white));
    click(w, "Image5");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ini("AlarmMessage", "BatteryEndTime"), "3");
}

// Plus checks only the upper limit and minus only the lower limit of 1. From 55 in a box limited
// to 50, plus gives 50 but minus gives 54. From -5, minus gives 1 but plus gives -4. An empty box
// counts as 0, so plus gives 1, and fractions move by a whole step, 2.5 to 3.5.
TEST_F(UpsSettingsWindowTest, PlusAndMinusButtonsKeepOnlyTheirOwnBound) {
    struct Case {
        const char* field;
        const char* button;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"TextRecordTime", "Command1", "", "1"},
        {"TextRecordTime", "Command2", "1", "1"},
        {"TextRecordTime", "Command1", "60", "60"},
        {"TextBatteryTime", "Command7", "999", "999"},
        {"TextBatteryEndTime", "Command9", "10", "10"},
        {"TextCutACTime", "Command11", "55", "50"},
        {"TextCutACTime", "Command12", "55", "54"},
        {"TextCutACTime", "Command11", "2.5", "3.5"},
        {"TextCutACTime", "Command12", "-5", "1"},
        {"TextCutACTime", "Command11", "-5", "-4"},
        {"TextShutTime", "Command13", "120", "120"},
        {"TextShutAlarmTime", "Command16", "1", "1"},
    };
    setUsualFile();
    UpsSettingsWindow* w = open();
    // One window serves all rows. Each sets its own starting text, so the result of the row before
    // does not matter.
    for (const Case& c : cases) {
        box(w, c.field)->setText(c.before);
        click(w, c.button);
        EXPECT_EQ(box(w, c.field)->text(), c.after)
            << c.field << " " << c.button << " " << c.before;
    }
}

TEST_F(UpsSettingsWindowTest, FiltersKeepTheAlarmTimesNumeric) {
    setUsualFile();
    UpsSettingsWindow* w = open();
    // One bad character empties the whole box instead of being dropped: "12a" gives "", not "12".
    // TextShutAlarmTime is instead held between 1 and 60 and never stays empty. TextRecordTime
    // takes any text, and a bad value there is refused only on OK.
    const struct {
        const char* field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"TextCutACTime", "12a", ""},      {"TextBatteryTime", "x", ""},
        {"TextShutTime", "4.5", "4.5"},    {"TextShutAlarmTime", "0", "1"},
        {"TextShutAlarmTime", "75", "60"}, {"TextShutAlarmTime", "", "1"},
        {"TextRecordTime", "abc", "abc"},
    };
    for (const auto& c : cases) {
        box(w, c.field)->setText(c.typed);
        EXPECT_EQ(box(w, c.field)->text(), c.shown) << c.field << " " << c.typed;
    }
}

}  // namespace
}  // namespace lumora::test
