// Every command the user starts from the monitor's menus reaches the UPS simulator in a form it
// takes, on either link: the three self-tests, the cancel of a test and the manual shutdown. The
// monitor runs on a real X server with a window manager; a second start brings its window up (as
// a user's second start does), and the menu's keyboard shortcuts are typed into it, so each
// command goes through the program's own menu with nothing added for testing.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <optional>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

// Last: Xlib's macros (None, True, Status) would clash with the headers above.
#include "XView.h"

using namespace lumora::test;

namespace {

constexpr int kStartMs = 10'000;
// Connect handshake and the first good poll (4 s) on either link, with room to spare.
constexpr int kConnectMs = 60'000;
// A command goes out at once, the manual shutdown after its ten-second countdown.
constexpr int kCommandMs = 30'000;

// What ups-sim is to log for a command on each link: the number the USB library was called with,
// or the text that liborv.so or the serial line brought, and what the UPS made of it.
struct Expected {
    const char* usb;
    const char* serial;
};

class MenuCommandProcess;

struct MenuCase {
    const char* name;
    // Types the user's keys; ends once the commands went out.
    void (*drive)(MenuCommandProcess&);
};

struct MenuParam {
    const MenuCase* menu;
    bool usb;
};

void PrintTo(const MenuParam& p, std::ostream* os) {
    *os << p.menu->name << (p.usb ? " on USB" : " on the serial link");
}

class MenuCommandProcess : public ::testing::TestWithParam<MenuParam> {
public:
    // Waits for the command's line in ups-sim's log, and then for no second one.
    void expectOnce(const Expected& e) {
        const QByteArray line = GetParam().usb ? e.usb : e.serial;
        EXPECT_TRUE(waitFor([&] { return count(line) >= 1; }, kCommandMs))
            << line.constData() << " not in:\n"
            << QByteArrayList(upsCommands(sim_.log())).join('\n').toStdString();
        QThread::msleep(1000);
        EXPECT_EQ(count(line), 1) << line.constData();
    }
    // Waits until the window with this title is the active one.
    bool activeWindowIs(const QString& title) {
        return waitFor([&] { return x_->activeTitle() == title; }, kStartMs);
    }
    XView& x() { return *x_; }

protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
        display_ = qgetenv("DISPLAY");
        startWindowManager();
        if (HasFatalFailure()) return;

        const QString socket = runtime_.file(QStringLiteral("ups-sim.sock"));
        ASSERT_TRUE(sim_.start(runtime_.file("ups-sim.log"), runtime_.file("pty"), socket))
            << qPrintable(sim_.error());
        ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, kStartMs));
        ASSERT_TRUE(installMonitorOnSimulator(folder_.path(), socket));
        const QString ini = folder_.ini();
        lumora::WriteIni(ini, "Mscomm", "ComboPort", GetParam().usb ? "5" : "1");
        lumora::WriteIni(ini, "Mscomm", "ComDevice1", sim_.ptyPath());
        lumora::WriteIni(ini, "AlarmMessage", "BefoShutDownTime", "120");
    }

    void TearDown() override {
        for (QProcess* p : {&second_, &lumora_}) stopProcess(*p, kStartMs);
        sim_.stop();
        if (windowManager_.state() != QProcess::NotRunning) {
            windowManager_.terminate();
            if (!windowManager_.waitForFinished(kStartMs)) windowManager_.kill();
            windowManager_.waitForFinished(kStartMs);
        }
    }

    QProcessEnvironment environment() const {
        // The monitor's environment for tests, on the X server instead of offscreen.
        QProcessEnvironment env = monitorEnvironment(runtime_.path(), QString());
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", QString::fromLocal8Bit(display_));
        env.remove("LUMORA_UPS_SIM_SOCKET");
        return env;
    }

    void startWindowManager() {
        windowManager_.setProcessEnvironment(environment());
        // openbox runs its start-up command once it manages windows.
        const QString ready = runtime_.file(QStringLiteral("wm.ready"));
        windowManager_.start(QStringLiteral("openbox"),
                             {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                              QStringLiteral("touch ") + ready});
        ASSERT_TRUE(windowManager_.waitForStarted(kStartMs));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }, 15'000));
    }

    void startMonitor(QProcess& p) {
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(folder_.file(QStringLiteral("Lumora")), {});
        ASSERT_TRUE(p.waitForStarted(kStartMs));
    }

    int count(const QByteArray& line) const {
        int n = 0;
        for (const QByteArray& command : upsCommands(sim_.log()))
            if (command == line) ++n;
        return n;
    }

    TempFolder folder_, runtime_;
    QByteArray display_;
    QProcess windowManager_, lumora_, second_;
    SerialUpsSim sim_;
    std::optional<XView> x_;
};

TEST_P(MenuCommandProcess, TheUpsTakesTheCommand) {
    const MenuParam& p = GetParam();
    startMonitor(lumora_);
    // The second status query comes after the first reply was evaluated: the UPS is there, the
    // utility is present and the self-test items are on.
    const QByteArray polled =
        p.usb ? "usb CmdOutput 1 Status ack \"\"" : "serial-command Status \"Q1\"";
    ASSERT_TRUE(waitFor([&] { return count(polled) >= 2; }, kConnectMs))
        << sim_.log().toStdString();

    // A second start only asks the first to show its window, which then takes the focus.
    startMonitor(second_);
    EXPECT_TRUE(second_.waitForFinished(kStartMs));
    x_.emplace(display_);
    ASSERT_TRUE(x_->ok());
    ASSERT_TRUE(activeWindowIs(QStringLiteral("Lumora")))
        << "active: " << x_->activeTitle().toStdString();

    p.menu->drive(*this);
    if (HasFatalFailure()) return;
    const QList<QByteArray> refused = [&] {
        QList<QByteArray> out;
        for (const QByteArray& command : upsCommands(sim_.log()))
            if (command.endsWith("Refused")) out << command;
        return out;
    }();
    EXPECT_TRUE(refused.isEmpty()) << QByteArrayList(refused).join(" / ").toStdString();
}

const Expected kTenSecondTest{"usb CmdOutput 4 TestTenSeconds ack \"\"",
                              "serial-command TestTenSeconds \"T\""};

const MenuCase kCases[] = {
    // "UPS &Selftest 10 Seconds", Ctrl+F; then "Cancel Selftest", the last item of the
    // "&Control Center" menu, which has no shortcut: Alt+C opens the menu on its first item and
    // Up goes round to the last.
    {"TenSecondSelfTestAndItsCancel",
     [](MenuCommandProcess& t) {
         t.x().key(XK_f, XK_Control_L);
         t.expectOnce(kTenSecondTest);
         t.x().key(XK_c, XK_Alt_L);
         QThread::msleep(500);
         t.x().key(XK_Up);
         t.x().key(XK_Return);
         t.expectOnce({"usb CmdOutput 7 CancelTest ack \"\"", "serial-command CancelTest \"CT\""});
     }},
    // "UPS Selftest Till &Battery Low", Ctrl+B.
    {"SelfTestTillBatteryLow",
     [](MenuCommandProcess& t) {
         t.x().key(XK_b, XK_Control_L);
         t.expectOnce(
             {"usb CmdOutput 5 TestTillLow ack \"\"", "serial-command TestTillLow \"TL\""});
     }},
    // "Special &Time Selftest", Ctrl+T: the prompt offers one minute; its O K button is the
    // fourth stop of the prompt's focus chain.
    {"TimedSelfTest",
     [](MenuCommandProcess& t) {
         t.x().key(XK_t, XK_Control_L);
         ASSERT_TRUE(t.activeWindowIs(QStringLiteral("Special Time Selftest")));
         for (int i = 0; i < 3; ++i) t.x().key(XK_Tab);
         t.x().key(XK_space);
         t.expectOnce({"usb Cmdtest \"T01\\r\" TestMinutes", "serial-command TestMinutes \"T01\""});
     }},
    // The same with 2.5 typed over the "1": a unit takes whole minutes only, so the test goes out
    // as three minutes.
    {"TimedSelfTestOfAFraction",
     [](MenuCommandProcess& t) {
         t.x().key(XK_t, XK_Control_L);
         ASSERT_TRUE(t.activeWindowIs(QStringLiteral("Special Time Selftest")));
         t.x().key(XK_End);
         t.x().key(XK_BackSpace);
         t.x().type("2.5");
         for (int i = 0; i < 3; ++i) t.x().key(XK_Tab);
         t.x().key(XK_space);
         t.expectOnce({"usb Cmdtest \"T03\\r\" TestMinutes", "serial-command TestMinutes \"T03\""});
     }},
    // "&ShutDown System", Ctrl+R: ten seconds later the manual form, with no restore time. No
    // closer is installed, so the road goes on at once.
    {"ManualShutdown",
     [](MenuCommandProcess& t) {
         t.x().key(XK_r, XK_Control_L);
         t.expectOnce(
             {"usb Cmdtest \"S02R9999\\r\" Shutdown", "serial-command Shutdown \"S02R9999\""});
     }},
};

std::vector<MenuParam> everyCaseOnBothLinks() {
    std::vector<MenuParam> out;
    for (const MenuCase& c : kCases)
        for (bool usb : {true, false}) out.push_back({&c, usb});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuCommandProcess, ::testing::ValuesIn(everyCaseOnBothLinks()),
                         [](const auto& info) {
                             return std::string(info.param.menu->name) +
                                    (info.param.usb ? "OnUsb" : "OnSerial");
                         });

}  // namespace
