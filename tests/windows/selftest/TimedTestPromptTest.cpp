// The minutes prompt of the timed self-test: what the box accepts, what O K refuses.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "SelfTestFixture.h"
#include "SelfTestState.h"
#include "TimedTestPrompt.h"

using namespace lumora;
using namespace lumora::test;

namespace {

class TimedTestPromptTest : public ControlCenterFixture {
protected:
    TimedTestPrompt* open() {
        click("MnuEspeTimeTest");
        return form().findChild<TimedTestPrompt*>("frmTestSpecialTime");
    }
    // The self-test items of the menus and the tool bar, enabled or not.
    static QList<bool> itemsOf(ControlCenterHarness& h) {
        QList<bool> out;
        for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest",
                                 "MnuCancelSelfTest", "cancel_t", "selftest"})
            out << h.enabled(name);
        return out;
    }
    QList<bool> items() { return itemsOf(*this); }
    static void press(TimedTestPrompt* p, const char* button) {
        if (QString::fromLatin1(button) == "OK")
            p->findChild<QToolButton*>("Image5")->click();
        else
            p->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
};

}  // namespace

TEST_F(TimedTestPromptTest, BoxHoldsNothingOrANumberFromOneToNinetyNine) {
    struct Case {
        const char* start;
        const char* action;  // "type" replaces the text, or a button
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"1", "type", "abc", ""},      {"1", "type", "150", "99"},  {"1", "type", "0", "1"},
        {"1", "type", "-4", "1"},      {"1", "type", "2.5", "2.5"}, {"1", "type", "", ""},
        {"1", "type", " 42 ", " 42 "}, {"1", "type", "nan", ""},    {"99", "Command7", "", "99"},
        {"1", "Command7", "", "2"},    {"1", "Command8", "", "1"},  {"5", "Command8", "", "4"},
        {"", "Command7", "", "1"},     {"", "Command8", "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.action + " " + c.typed);
        ControlCenterHarness h;
        h.click("MnuEspeTimeTest");
        auto* p = h.form().findChild<TimedTestPrompt*>("frmTestSpecialTime");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->box()->text(), "1");
        p->box()->setText(c.start);
        if (QString::fromLatin1(c.action) == "type")
            p->box()->setText(c.typed);
        else
            press(p, c.action);
        EXPECT_EQ(p->box()->text(), c.result);
    }
}

TEST_F(TimedTestPromptTest, OpeningTakesTheBoxTextAndLeavesTheItems) {
    const QList<bool> before = items();
    TimedTestPrompt* p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(), "Special Time Selftest");
    EXPECT_EQ(center().selfTest().SelfTestMinutes, "1");
    // Nothing runs yet: the items change only when O K starts the test.
    EXPECT_EQ(items(), before);
}

TEST_F(TimedTestPromptTest, OkOnAnEmptyBoxOnlyTakesTheFocusBack) {
    TimedTestPrompt* p = open();
    p->box()->setText("");
    press(p, "OK");
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(center().selfTest().TimedTestActive);
    EXPECT_TRUE(testWindows().isEmpty());
    EXPECT_TRUE(commandsSent().isEmpty());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(TimedTestPromptTest, OkOnAValueOutsideTheRangeIsRefusedWithTheMessage) {
    TimedTestPrompt* p = open();
    // The box's own checks keep such a value out; O K checks again.
    {
        const QSignalBlocker quiet(p->box());
        p->box()->setText("150");
    }
    press(p, "OK");
    EXPECT_EQ(messages.texts(), QStringList{"the time is setting error!"});
    EXPECT_EQ(messages.shown().first().icon, QMessageBox::Warning);
    EXPECT_EQ(messages.shown().first().title, "Lumora");
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(testWindows().isEmpty());
    EXPECT_FALSE(center().selfTest().TimedTestActive);
}

TEST_F(TimedTestPromptTest, OkWithANumberStartsTheTimedTest) {
    QPointer<TimedTestPrompt> p = open();
    p->box()->setText("5");
    press(p, "OK");
    EXPECT_TRUE(!p || !p->isVisible());
    EXPECT_TRUE(center().selfTest().TimedTestActive);
    ASSERT_EQ(testWindows().size(), 1);
    EXPECT_EQ(testWindows().first()->kind(), SelfTestKind::Timed);
    EXPECT_EQ(center().selfTest().TimedTestSecondsLeft, 300);
    EXPECT_FALSE(enabled("MnuSelfTest"));
    EXPECT_FALSE(enabled("MnuTestLowVoltage"));
    EXPECT_FALSE(enabled("MnuEspeTimeTest"));
    EXPECT_TRUE(enabled("MnuCancelSelfTest"));
    EXPECT_TRUE(enabled("cancel_t"));
}

// The frame's close box and Escape are a cancel: nothing reaches the UPS or the log, and the items
// are as they were, also while a ten-second test runs.
TEST_F(TimedTestPromptTest, ClosingThePromptOrEscapeIsACancel) {
    for (const bool escape : {false, true}) {
        for (const bool testRunning : {false, true}) {
            SCOPED_TRACE(std::string(escape ? "Escape" : "close box") +
                         (testRunning ? ", a ten-second test running" : ""));
            ControlCenterHarness h;
            // As a status reply with the utility present leaves them: start items on, cancel off.
            for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest"})
                h.item(name)->setEnabled(true);
            h.item("MnuCancelSelfTest")->setEnabled(false);
            h.image("cancel_t")->setEnabled(false);
            if (testRunning) {
                ASSERT_NE(h.openedBy("MnuSelfTest"), nullptr);
                // The next status reply with the utility present gives the start items back.
                for (const char* name : {"MnuSelfTest", "MnuTestLowVoltage", "MnuEspeTimeTest"})
                    h.item(name)->setEnabled(true);
            }
            const QList<bool> before = itemsOf(h);
            const QStringList sent = h.commandsSent();
            const QStringList logged = h.events();
            const int windows = int(h.testWindows().size());

            h.click("MnuEspeTimeTest");
            QPointer<TimedTestPrompt> p =
                h.form().findChild<TimedTestPrompt*>("frmTestSpecialTime");
            ASSERT_NE(p, nullptr);
            p->show();
            if (escape) {
                p->box()->setFocus();
                QTest::keyClick(p->box(), Qt::Key_Escape);
            } else {
                p->close();
            }
            EXPECT_TRUE(!p || !p->isVisible());
            EXPECT_EQ(itemsOf(h), before);
            EXPECT_EQ(h.commandsSent(), sent);
            EXPECT_EQ(h.events(), logged);
            EXPECT_EQ(h.testWindows().size(), windows);
            EXPECT_FALSE(h.center().selfTest().TimedTestActive);
        }
    }
}
