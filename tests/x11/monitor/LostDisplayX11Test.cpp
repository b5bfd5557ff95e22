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
#include "ScreenLook.h"

namespace lumora::test {
namespace {

constexpr int kStartMs = 10'000;
constexpr int kRuns = 10;  // in each state

// An X server of its own, on the first free display.
class OwnXServer {
public:
    ~OwnXServer() { end(SIGKILL); }
    bool start() {
        server_.start("Xvfb",
                      {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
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

int count(const QStringList& texts, const QString& text) {
    return int(texts.count(text));
}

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
        auto look = std::make_unique<ScreenLook>(server.name());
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
        // The monitor as it sits after its start: it talks to the UPS, and no window of its is
        // on the screen but the tray icon.
        ASSERT_TRUE(waitFor([&] { return sim.log().size() > logBefore; }, kStartMs));
        ASSERT_TRUE(waitFor(
            [&] {
                const QList<int> widths = look->shownWidths();
                return inTray ? widths.size() == 1 && look->trayIconShown() : widths.isEmpty();
            },
            kStartMs));
        if (!inTray) {
            // A second start asks the running monitor for its window.
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(folder.file("Lumora"), {});
            ASSERT_TRUE(second.waitForFinished(kStartMs));
            ASSERT_TRUE(waitFor([&] { return look->shownWidths().value(0) > 600; }, kStartMs));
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
                         ::testing::Values("hidden in the tray", "shown"), [](const auto& info) {
                             return std::string(info.index == 0 ? "HiddenInTheTray" : "Shown");
                         });

}  // namespace
}  // namespace lumora::test
