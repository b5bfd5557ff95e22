/*
 * Drives the alarm text editor through its widgets and compares its seven line edits with the
 * AlarmMessage section of UpsConfigure.ini in the fixture's folder. A test seeds the file with
 * setIni, opens the window, edits or clicks by object name, then reads the file back. Opening the
 * window already writes missing texts, so seeding has to come before open(). Image5 saves and
 * closes, Image6 closes without saving, and Image7 writes the default texts at once and leaves the
 * window open.
 */
#include <QLineEdit>
#include <QToolButton>

#include "AlarmMessageWindow.h"
#include "MonitorFixture.h"
#include "QtPrinters.h"

namespace lumora::test {
namespace {

// The four lists here are parallel: one index stands for the same message in the file, in its box
// and in both sets of texts. Index 2, for instance, is AcNormalMessage, TextAcNormal, "AC
// Recovered" and "AC Fail Recovered". The keys must keep this exact spelling, since the file is
// searched for them as written.
const QStringList kKeys = {"NormalMessage",        "AcInterruptlMessage",  "AcNormalMessage",
                           "BatteryLowMessage",    "BatteryNormalMessage", "ShutDownMessage",
                           "ShutDownCancelMessage"};
const QStringList kBoxes = {"TextNormal",        "TextAcInterrupt",   "TextAcNormal",
                            "TextBatteryLow",    "TextBatteryNormal", "TextShutDown",
                            "TextShutDownCancel"};
const QStringList kFirstRun = {"UPS is  Normal !",
                               "Attention!! AC  Failed",
                               "AC Recovered",
                               "Attention!! UPS Battery Low",
                               "UPS Battery Low Recovered",
                               "System Shutdown",
                               "Shutdown Canceled"};
// Differs from kFirstRun only at index 2, which lets the tests tell the texts written on opening
// from those written by Image7.
const QStringList kDefaults = {"UPS is  Normal !",          "Attention!! AC  Failed",
                               "AC Fail Recovered",         "Attention!! UPS Battery Low",
                               "UPS Battery Low Recovered", "System Shutdown",
                               "Shutdown Canceled"};

class AlarmMessageWindowTest : public MonitorFixture {
protected:
    AlarmMessageWindow* open() {
        auto* w = new AlarmMessageWindow(dir.path());
        w->show();
        return w;
    }
    static QStringList boxes(QWidget* w) {
        QStringList out;
        // Each name has to match a QLineEdit in the window, because findChild returns null
        // otherwise and text() is called on the result.
        for (const QString& name : kBoxes) out << w->findChild<QLineEdit*>(name)->text();
        return out;
    }
    QStringList stored() const {
        QStringList out;
        for (const QString& key : kKeys) out << ini("AlarmMessage", key);
        return out;
    }
    static void click(QWidget* w, const char* name) {
        w->findChild<QToolButton*>(QString::fromLatin1(name))->click();
    }
};

TEST_F(AlarmMessageWindowTest, FirstOpeningWritesTheFirstRunTextsAndShowsWhatTheFileHolds) {
    AlarmMessageWindow* w = open();
    EXPECT_EQ(w->objectName(), "frmAlarmInformation");
    EXPECT_EQ(w->windowTitle(), "Alarm Message");
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(stored(), kFirstRun);
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "120");
    EXPECT_EQ(boxes(w), kFirstRun);
}

TEST_F(AlarmMessageWindowTest, OpeningFillsOnlyTheMissingOrEmptyKeysAndKeepsTheShutdownLead) {
    // A folder where only some texts were ever written, and the UPS set to cut power after ten
    // minutes: opening the editor must not bring that down to two.
    setIni("AlarmMessage", "BefoShutDownTime", "600");
    // An empty value counts as missing, so the first-run text is expected back at index 0.
    setIni("AlarmMessage", "NormalMessage", "");
    setIni("AlarmMessage", "AcNormalMessage", "Power is back");
    setIni("AlarmMessage", "ShutDownMessage", "Going down");
    AlarmMessageWindow* w = open();
    QStringList expected = kFirstRun;
    expected[2] = "Power is back";
    expected[5] = "Going down";
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(boxes(w), expected);
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "600");
}

TEST_F(AlarmMessageWindowTest, OkSavesTheBoxesExactlyAndAnEmptyNormalMessageIsRefilledAlone) {
    for (int i = 0; i < kKeys.size(); ++i) setIni("AlarmMessage", kKeys[i], "old " + kKeys[i]);
    setIni("AlarmMessage", "BefoShutDownTime", "600");
    AlarmMessageWindow* w = open();
    EXPECT_EQ(boxes(w)[2], "old AcNormalMessage");
    w->findChild<QLineEdit*>("TextAcInterrupt")->setText("Power  gone !");
    w->findChild<QLineEdit*>("TextNormal")->clear();
    click(w, "Image5");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ini("AlarmMessage", "AcInterruptlMessage"), "Power  gone !");
    // OK stores the empty text as it is. Only the next opening replaces it, and the other keys
    // keep their saved values.
    EXPECT_EQ(ini("AlarmMessage", "NormalMessage"), "");
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "600");

    w = open();
    EXPECT_EQ(ini("AlarmMessage", "NormalMessage"), "UPS is  Normal !");
    EXPECT_EQ(ini("AlarmMessage", "AcInterruptlMessage"), "Power  gone !");
    EXPECT_EQ(ini("AlarmMessage", "AcNormalMessage"), "old AcNormalMessage");
    EXPECT_EQ(ini("AlarmMessage", "BefoShutDownTime"), "600");
    EXPECT_EQ(boxes(w)[0], "UPS is  Normal !");
}

TEST_F(AlarmMessageWindowTest, CancelWritesNothingButDefaultHasAlreadyWritten) {
    for (const QString& key : kKeys) setIni("AlarmMessage", key, "mine");
    AlarmMessageWindow* w = open();
    w->findChild<QLineEdit*>("TextShutDown")->setText("changed");
    click(w, "Image6");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(), QStringList(kKeys.size(), "mine"));

    w = open();
    click(w, "Image7");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(stored(), kDefaults);
    EXPECT_EQ(boxes(w), kDefaults);
    click(w, "Image6");
    // Closing with Image6 does not bring "mine" back, because Image7 had already written to the
    // file.
    EXPECT_EQ(stored(), kDefaults);
}

TEST_F(AlarmMessageWindowTest, ATextLongerThan253CharactersIsSavedCutTo253) {
    for (const QString& key : kKeys) setIni("AlarmMessage", key, "mine");
    AlarmMessageWindow* w = open();
    // 250 + 7 = 257 characters, so the cut to 253 keeps the 250 a's and "bcd". The distinct tail
    // shows that it is the end that gets dropped.
    const QString longText = QString(250, 'a') + "bcdefgh";
    w->findChild<QLineEdit*>("TextShutDown")->setText(longText);
    w->findChild<QLineEdit*>("TextNormal")->setText(QString(253, 'n'));
    click(w, "Image5");
    // What the file holds, not what reading it back gives.
    const QString file = QString::fromUtf8(dir.read("UpsConfigure.ini"));
    // The line break in the searched text proves the cut: without it the uncut value would match
    // as well.
    EXPECT_TRUE(file.contains("ShutDownMessage=" + longText.left(253) + "\n"))
        << file.toStdString();
    EXPECT_TRUE(file.contains("NormalMessage=" + QString(253, 'n') + "\n"));
}

TEST_F(AlarmMessageWindowTest, ALineBreakNeverReachesTheFile) {
    for (const QString& key : kKeys) setIni("AlarmMessage", key, "mine");
    AlarmMessageWindow* w = open();
    // Written as it stands, this text would end the value after "one" and add a Schema section
    // with a key of its own.
    w->findChild<QLineEdit*>("TextShutDown")->setText("one\n[Schema]\nShutDown=1");
    click(w, "Image5");
    EXPECT_EQ(ini("Schema", "ShutDown"), "");
    // The previous text survives whole, so the refused one is not stored in part either.
    EXPECT_EQ(ini("AlarmMessage", "ShutDownMessage"), "mine");
}

}  // namespace
}  // namespace lumora::test
