// A self-test started in the built monitor reaches the UPS simulator as the exact command of the
// link in use. The monitor runs on a real X server with a window manager; a second start brings
// its window up (as a user's second start does), and the self-test's keyboard shortcut is typed
// into it, so the test goes through the program's own menu with nothing added for testing.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

// Last: Xlib's macros (None, True, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace lumora::test;

namespace {

constexpr int kStartMs = 10'000;
// Connect handshake and the first good poll (4 s) on either link, with room to spare.
constexpr int kConnectMs = 60'000;
constexpr int kCommandMs = 20'000;

QStringList logLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The few things the test asks of the X server: which window is active, and keys typed.
class XDisplay {
public:
    explicit XDisplay(const QByteArray& name) : dpy_(XOpenDisplay(name.constData())) {
        // The active window can go away between reading its id and reading its title; Xlib's
        // default handler would then end the whole test process and leave the monitor running.
        // Such a read simply finds nothing.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XDisplay() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }

    QString activeWindowTitle() {
        const Window root = DefaultRootWindow(dpy_);
        const Window active = windowProperty(root, "_NET_ACTIVE_WINDOW");
        return active ? title(active) : QString();
    }
    // Presses and releases Ctrl + the key.
    void typeControl(KeySym key) {
        const KeyCode control = XKeysymToKeycode(dpy_, XK_Control_L);
        const KeyCode code = XKeysymToKeycode(dpy_, key);
        XTestFakeKeyEvent(dpy_, control, True, 0);
        XTestFakeKeyEvent(dpy_, code, True, 0);
        XTestFakeKeyEvent(dpy_, code, False, 0);
        XTestFakeKeyEvent(dpy_, control, False, 0);
        XFlush(dpy_);
    }

private:
    Window windowProperty(Window w, const char* name) {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window out = 0;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            out = Window(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return out;
    }
    QString title(Window w) {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QString out;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(dpy_, "UTF8_STRING", False), &type, &format, &count,
                               &after, &data) == Success &&
            data)
            out = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        if (data) XFree(data);
        return out;
    }

    Display* dpy_;
};

struct LinkCase {
    const char* name;
    bool usb;
    // The line of ups-sim's log that shows a status query of the link.
    const char* polled;
    // The line of ups-sim's log that shows the ten-second test command.
    const char* logged;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SelfTestProcess : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
        display_ = qgetenv("DISPLAY");
        startWindowManager();
        if (HasFatalFailure()) return;

        const QString socket = runtime_.file(QStringLiteral("ups-sim.sock"));
        sim_.setProgram(QStringLiteral(UPS_SIM_PATH));
        sim_.setArguments({"--socket", socket, "--log", simLog(), "--pty-file",
                           runtime_.file(QStringLiteral("pty"))});
        sim_.start();
        ASSERT_TRUE(sim_.waitForStarted(kStartMs));
        const QString pty = QString::fromLocal8Bit(nextSimLine());
        ASSERT_TRUE(pty.startsWith(QStringLiteral("/dev/"))) << pty.toStdString();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, kStartMs));

        ASSERT_TRUE(installPrograms(folder_.path(), {"Lumora", "liborv.so"}));
        QFile conf(folder_.file(QStringLiteral("orv-sim.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(socket.toLocal8Bit() + '\n');
        conf.close();
        const QString ini = folder_.ini();
        lumora::WriteIni(ini, "Mscomm", "ComboPort", GetParam().usb ? "5" : "1");
        lumora::WriteIni(ini, "Mscomm", "ComDevice1", pty);
    }

    void TearDown() override {
        for (QProcess* p : {&second_, &lumora_}) lumora::test::stopProcess(*p, kStartMs);
        if (sim_.state() != QProcess::NotRunning) {
            sim_.write("quit\n");
            if (!sim_.waitForFinished(kStartMs)) sim_.kill();
            sim_.waitForFinished(kStartMs);
        }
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

    QByteArray nextSimLine() {
        QDeadlineTimer deadline(kStartMs);
        while (!sim_.canReadLine() && !deadline.hasExpired())
            sim_.waitForReadyRead(int(deadline.remainingTime()));
        return sim_.readLine().trimmed();
    }

    QString simLog() const { return runtime_.file(QStringLiteral("ups-sim.log")); }
    int loggedCount(const QString& line) const {
        int n = 0;
        for (const QString& l : logLines(simLog()))
            if (l.contains(line)) ++n;
        return n;
    }

    TempFolder folder_, runtime_;
    QByteArray display_;
    QProcess windowManager_, sim_, lumora_, second_;
};

TEST_P(SelfTestProcess, TenSecondSelfTestFromTheMenuShortcutReachesTheUpsAsItsCommand) {
    const LinkCase& c = GetParam();
    startMonitor(lumora_);
    // The second status query comes after the first reply was evaluated: the UPS is there, the
    // utility is present and the self-test items are on.
    ASSERT_TRUE(waitFor([&] { return loggedCount(c.polled) >= 2; }, kConnectMs))
        << logLines(simLog()).join("\n").toStdString();
    EXPECT_EQ(loggedCount(c.logged), 0);

    // A second start only asks the first to show its window, which then takes the focus.
    startMonitor(second_);
    EXPECT_TRUE(second_.waitForFinished(kStartMs));
    XDisplay x(display_);
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(
        waitFor([&] { return x.activeWindowTitle() == QStringLiteral("Lumora"); }, kStartMs))
        << "active: " << x.activeWindowTitle().toStdString();

    // "UPS &Selftest 10 Seconds", Ctrl+F.
    x.typeControl(XK_f);
    EXPECT_TRUE(waitFor([&] { return loggedCount(c.logged) == 1; }, kCommandMs))
        << logLines(simLog()).join("\n").toStdString();
    EXPECT_TRUE(waitFor(
        [&] {
            return eventTexts(folder_.path()).contains(QStringLiteral("Ups Selftest 10 Seconds"));
        },
        kCommandMs));
    // Sent once: the menu item is off until the next status reply turns it on again.
    QThread::msleep(1000);
    EXPECT_EQ(loggedCount(c.logged), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, SelfTestProcess,
                         ::testing::Values(LinkCase{"Usb", true, "usb CmdOutput 1 Status",
                                                    "usb CmdOutput 4 TestTenSeconds"},
                                           LinkCase{"Serial", false, "serial-command Status",
                                                    "serial-command TestTenSeconds \"T\""}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
