// The X server ended under a running monitor, many times over, with its window hidden in a tray
// and with it shown: each time the monitor ends by itself, by no signal, and its event log holds
// "Program End". Each run has an X server of its own (Xvfb), ended by the test.

#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>
#include <memory>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

// Xlib last: its macros (Bool, Status, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumora::test {
namespace {

constexpr int kStartMs = 10'000;
constexpr int kRuns = 10;  // in each state

// An X server of its own, on the first free display.
class OwnXServer {
public:
    ~OwnXServer() { end(SIGKILL); }
    bool start() {
        server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!server_.waitForStarted(kStartMs)) return false;
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(kStartMs))
            number += server_.readAllStandardOutput();
        name_ = ':' + number.trimmed();
        return number.contains('\n');
    }
    QByteArray name() const { return name_; }
    void end(int signal) {
        if (server_.state() == QProcess::NotRunning) return;
        ::kill(pid_t(server_.processId()), signal);
        server_.waitForFinished(kStartMs);
    }

private:
    QProcess server_;
    QByteArray name_;
};

// A connection of the test's own to that server, to see what is on it.
class Look {
public:
    explicit Look(const QByteArray& display) : dpy_(XOpenDisplay(display.constData())) {}
    ~Look() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;
    bool ok() const { return dpy_ != nullptr; }
    bool trayRuns() const {
        return XGetSelectionOwner(dpy_, XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False)) != 0;
    }
    // The widths of the monitor's windows on the screen: mapped top-level windows called
    // "Lumora". The main window is more than 600 pixels wide, the cover window less (the tray
    // icon is inside the tray).
    QList<int> shownWidths() const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        QList<int> widths;
        if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count))
            return widths;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            XTextProperty name{};  // UTF-8: not read by XFetchName
            if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
                XGetTextProperty(dpy_, children[i], &name, XA_WM_NAME) && name.value &&
                QByteArray(reinterpret_cast<const char*>(name.value), int(name.nitems)) == "Lumora")
                widths << a.width;
            if (name.value) XFree(name.value);
        }
        if (children) XFree(children);
        return widths;
    }

private:
    Display* dpy_;
};

int count(const QStringList& texts, const QString& text) { return int(texts.count(text)); }

class LostDisplayX11Test : public ::testing::TestWithParam<const char*> {};

TEST_P(LostDisplayX11Test, TheMonitorEndsInOrderEachTimeItsXServerGoes) {
    const bool inTray = QByteArray(GetParam()) == "hidden in the tray";
    TempFolder folder;
    TempFolder simFolder;
    SerialUpsSim sim;
    ASSERT_TRUE(sim.start(simFolder.file("ups-sim.log"), simFolder.file("pty")))
        << qPrintable(sim.error());
    ASSERT_TRUE(installPrograms(folder.path(), {"Lumora"}));
    WriteIni(folder.ini(), "Mscomm", "ComboPort", "1");
    WriteIni(folder.ini(), "Mscomm", "ComDevice1", sim.ptyPath());

    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE(QStringLiteral("run %1").arg(run).toStdString());
        OwnXServer server;
        ASSERT_TRUE(server.start());
        // Closed before the server ends: Xlib ends a process whose display goes away.
        auto look = std::make_unique<Look>(server.name());
        ASSERT_TRUE(look->ok());
        TempFolder runtime;
        QProcessEnvironment env = monitorEnvironment(runtime.path(), {});
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", QString::fromLatin1(server.name()));

        QProcess tray;
        if (inTray) {
            tray.setProcessEnvironment(env);
            tray.start("trayer", {});
            ASSERT_TRUE(tray.waitForStarted(kStartMs));
            ASSERT_TRUE(waitFor([&] { return look->trayRuns(); }, kStartMs));
        }

        const qsizetype logBefore = sim.log().size();
        QProcess monitor;
        monitor.setProcessEnvironment(env);
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(folder.file("Lumora"), {});
        ASSERT_TRUE(monitor.waitForStarted(kStartMs));
        ASSERT_TRUE(waitFor(
            [&] { return count(eventTexts(folder.path()), "Program Start") == run; }, kStartMs));
        // The monitor as it sits after its start: its cover window has gone and it talks to the
        // UPS.
        ASSERT_TRUE(waitFor([&] { return sim.log().size() > logBefore; }, kStartMs));
        ASSERT_TRUE(waitFor([&] { return look->shownWidths().isEmpty(); }, kStartMs));
        if (!inTray) {
            // A second start asks the running monitor for its window.
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(folder.file("Lumora"), {});
            ASSERT_TRUE(second.waitForFinished(kStartMs));
            ASSERT_TRUE(waitFor(
                [&] { return look->shownWidths().value(0) > 600; }, kStartMs));
        }

        look.reset();
        // The server ends as a session's does (SIGTERM) or is killed, in turn.
        server.end(run % 2 ? SIGTERM : SIGKILL);
        const bool ended = monitor.waitForFinished(kStartMs);
        if (!ended) monitor.kill();
        tray.kill();
        tray.waitForFinished(kStartMs);
        ASSERT_TRUE(ended) << "the monitor still ran without its display";
        EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit)
            << "the monitor was ended by signal " << monitor.exitCode();
        EXPECT_EQ(count(eventTexts(folder.path()), "Program End"), run);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(States, LostDisplayX11Test,
                         ::testing::Values("hidden in the tray", "shown"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "HiddenInTheTray" : "Shown");
                         });

}  // namespace
}  // namespace lumora::test
