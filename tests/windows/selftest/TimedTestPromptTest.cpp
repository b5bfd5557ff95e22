// The minutes prompt of the timed self-test: what the box accepts, what O K refuses.

#include <QLineEdit>
#include <QPushButton>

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

TEST_F(TimedTestPromptTest, OpeningSwitchesTheItemsAndTakesTheBoxText) {
    TimedTestPrompt* p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(), "Special Time Selftest");
    EXPECT_EQ(center().selfTest().SelfTestMinutes, "1");
    EXPECT_FALSE(enabled("MnuEspeTimeTest"));
    EXPECT_TRUE(enabled("MnuCancelSelfTest"));
    EXPECT_TRUE(enabled("cancel_t"));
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
}

TEST_F(TimedTestPromptTest, ClosingThePromptByItsFrameStartsNothing) {
    TimedTestPrompt* p = open();
    p->close();
    EXPECT_TRUE(testWindows().isEmpty());
    EXPECT_FALSE(center().selfTest().TimedTestActive);
    EXPECT_TRUE(commandsSent().isEmpty());
    // The cancel items stay on and still send the cancel when used.
    EXPECT_TRUE(enabled("MnuCancelSelfTest"));
    click("MnuCancelSelfTest");
    EXPECT_EQ(commandsSent(), QStringList{"serial CT\\r"});
    EXPECT_EQ(events(), QStringList{"Cancel Ups Selftest"});
}
