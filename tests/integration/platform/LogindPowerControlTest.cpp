/*
 * Runs ShutdownWindows through LogindPowerControl against a FakeLogind and checks two things: the
 * result handed back and the exact list of calls that reached the fake. The suite shares one
 * PrivateBus, while each test has its own FakeLogind and picks its answers before the request is
 * made. The call list shows how far a request went: a refusal or a missing reply must stop it
 * after CanPowerOff, and only a "yes" sent as text leads on to PowerOff.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FakeLogind.h"
#include "LogindPowerControl.h"
#include "PowerControl.h"
#include "PrivateBus.h"

namespace lumora {
namespace {

using test::FakeLogind;
using test::PrivateBus;

// The whole sequence in order; comparing the full list also catches a repeated PowerOff or an
// interactive one.
const QStringList kFullPowerOff{QStringLiteral("CanPowerOff"),
                                QStringLiteral("PowerOff interactive=false")};

// Every test talks to a stand-in logind on a bus of its own. The system bus of this process is
// pointed at that bus before anything opens it; a test whose system bus is anything else does not
// run, so no test can power the machine off.
class LogindPowerControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bus_ = std::make_unique<PrivateBus>();
        // If the bus did not start, the redirect is skipped and the check in SetUp then fails each
        // test with the reason.
        if (bus_->isRunning()) bus_->becomeSystemBus();
    }
    static void TearDownTestSuite() { bus_.reset(); }

    void SetUp() override {
        QString why;
        ASSERT_TRUE(bus_->isSystemBus(&why)) << qPrintable(why);
    }

    // An ASSERT here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end
    // the test as well.
    void startLogind(const FakeLogind::Answers& answers) {
        QString error;
        ASSERT_TRUE(logind_.start(*bus_, answers, &error)) << qPrintable(error);
    }

    static std::unique_ptr<PrivateBus> bus_;
    FakeLogind logind_;
};

std::unique_ptr<PrivateBus> LogindPowerControlTest::bus_;

TEST_F(LogindPowerControlTest, ShutdownWindowsAsksLogindAndPowersOffOnce) {
    ASSERT_NO_FATAL_FAILURE(startLogind({}));
    LogindPowerControl power;

    const PowerResult result = ShutdownWindows(power);

    EXPECT_TRUE(result.ok) << qPrintable(result.error);
    EXPECT_EQ(logind_.calls(), kFullPowerOff);
}

TEST_F(LogindPowerControlTest, AnyAnswerButYesRefusesWithoutPowerOff) {
    struct Case {
        const char* answer;
        const char* replyForm;
        const char* errorPart;
    };
    // The match is exact: "Yes" is refused for its capital letter, and the right word "yes" is
    // refused when the reply does not carry it as text.
    const Case cases[] = {
        {"no", "text", "does not allow"}, {"challenge", "text", "authentication"},
        {"na", "text", "not available"},  {"Yes", "text", "unknown answer: \"Yes\""},
        {"", "text", "unknown answer"},   {"yes", "number", "not a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " as " + c.replyForm);
        logind_.stop();
        // A new fake for each case starts with an empty call list, so the single CanPowerOff
        // expected below belongs to this case alone.
        FakeLogind logind;
        QString error;
        ASSERT_TRUE(logind.start(*bus_, {c.answer, c.replyForm, false}, &error))
            << qPrintable(error);
        LogindPowerControl power;

        const PowerResult result = ShutdownWindows(power);

        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.errorPart)))
            << qPrintable(result.error);
        EXPECT_EQ(logind.calls(), QStringList{QStringLiteral("CanPowerOff")});
    }
}

TEST_F(LogindPowerControlTest, PowerOffErrorIsReportedWithItsNameAndMessage) {
    // CanPowerOff says yes here and the failure comes from PowerOff itself, so both calls are
    // expected in the list.
    ASSERT_NO_FATAL_FAILURE(startLogind({QStringLiteral("yes"), QStringLiteral("text"), true}));
    LogindPowerControl power;

    const PowerResult result = ShutdownWindows(power);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("org.freedesktop.login1.OperationInProgress")))
        << qPrintable(result.error);
    EXPECT_TRUE(result.error.contains(QLatin1String("already a shutdown")))
        << qPrintable(result.error);
    EXPECT_EQ(logind_.calls(), kFullPowerOff);
}

TEST_F(LogindPowerControlTest, NoLogindOnTheBusIsAFailure) {
    // logind_ is never started in this test, so the first call, CanPowerOff, already fails and the
    // error has to name it.
    LogindPowerControl power;

    const PowerResult result = ShutdownWindows(power);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("CanPowerOff"))) << qPrintable(result.error);
}

TEST_F(LogindPowerControlTest, LogindThatNeverAnswersFailsAfterTheTimeout) {
    ASSERT_NO_FATAL_FAILURE(startLogind({QStringLiteral("yes"), QStringLiteral("none"), false}));
    LogindPowerControl power(300);

    const PowerResult result = ShutdownWindows(power);

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QLatin1String("NoReply"))) << qPrintable(result.error);
    // The request did arrive, so the failure comes from the missing reply, and PowerOff was not
    // tried after it.
    EXPECT_EQ(logind_.calls(), QStringList{QStringLiteral("CanPowerOff")});
}

}  // namespace
}  // namespace lumora
