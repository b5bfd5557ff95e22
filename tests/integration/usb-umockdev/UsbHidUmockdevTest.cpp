// The built monitor on the real HID path of liborv.so (hidapi's hidraw backend), with no
// hardware and no root: umockdev plays a UPS of the 0665:5161 family on /dev/hidraw0, with its
// report descriptor and its side of the dialogue in 8-byte reports.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <csignal>
#include <thread>

// Last: GLib's headers after Qt's.
#include <umockdev.h>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using lumora::test::eventTexts;
using lumora::test::recordRows;
using lumora::test::TempFolder;
using lumora::test::waitFor;

namespace {

constexpr int kReport = 8;

// umockdev's script data: bytes below a blank as "^" and the byte plus 64.
QByteArray escaped(const QByteArray& bytes) {
    QByteArray out;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 32) {
            out += '^';
            out += static_cast<char>(c + 64);
        } else {
            out += c;
        }
    }
    return out;
}

// What the monitor writes for a command: report id 0, the command, CR, zero padding.
QByteArray commandLine(const QByteArray& command) {
    QByteArray report = QByteArray(1, '\0') + command + '\r';
    report.append(QByteArray(1 + kReport - report.size(), '\0'));
    return "w 0 " + escaped(report) + '\n';
}

// The UPS's reply in 8-byte reports, the last one zero-padded after the CR, a few milliseconds
// apart. The script format cannot start a line with a blank, so such a report joins the line
// before it (the replayed node is a stream: it keeps no report bounds anyway).
QByteArray replyLines(const QByteArray& reply, int firstDelayMs = 5) {
    QByteArray wire = reply + '\r';
    wire.append(QByteArray((kReport - wire.size() % kReport) % kReport, '\0'));
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < wire.size(); at += kReport) {
        const QByteArray report = wire.mid(at, kReport);
        if (report.startsWith(' ') && !lines.isEmpty())
            lines.last() += escaped(report);
        else
            lines << QByteArray("r ") + QByteArray::number(lines.isEmpty() ? firstDelayMs : 5) +
                         ' ' + escaped(report);
    }
    return lines.join('\n') + '\n';
}

}  // namespace

TEST(UsbHidUmockdev, MonitorConnectsAndReadsAStatusLineOverHidraw) {
    const QString umockdevRun = QStandardPaths::findExecutable(QStringLiteral("umockdev-run"));
    if (umockdevRun.isEmpty()) GTEST_SKIP() << "umockdev-run is not installed";

    TempFolder dir, runtime;
    ASSERT_TRUE(lumora::test::installPrograms(dir.path(), {"Lumora", "liborv.so"}));
    lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "5");
    lumora::WriteIni(dir.ini(), "DataRecord", "HistoryZiLiao", "1");

    // The start-up handshake (identity, rating, three temperature probes), then a stray
    // report that arrives between two commands, then the first status poll.
    QByteArray script;
    script += commandLine("I") + replyLines("#INNO TECH       UPS 1000   V1.0      ");
    script += commandLine("F") + replyLines("#230.0 004 12.00 50.0");
    for (int i = 0; i < 3; ++i) script += commandLine("P") + replyLines("025");
    script += replyLines("(NAK", 1500);
    script += commandLine("Q1") + replyLines("(228.0 140.0 229.0 034 50.1 27.4 25.0 00001000");
    QFile scriptFile(runtime.file("ups.script"));
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    scriptFile.write(script);
    scriptFile.close();

    const QString files = QStringLiteral(UMOCKDEV_FILES);
    QProcess run;
    QProcessEnvironment env = lumora::test::monitorEnvironment(runtime.path(), {});
    env.remove("LUMORA_UPS_SIM_SOCKET");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    // The shell tells the monitor's own process id, so that it can be ended as the desktop would.
    const QString pidFile = runtime.file("lumora.pid");
    run.start(umockdevRun, {"-d", files + "/ups-0665-5161.umockdev", "-i",
                            "/dev/hidraw0=" + files + "/ups-0665-5161.ioctl", "-s",
                            "/dev/hidraw0=" + scriptFile.fileName(), "--", "/bin/sh", "-c",
                            "echo $$ > \"$0\"; exec \"$1\"", pidFile, dir.file("Lumora")});
    ASSERT_TRUE(run.waitForStarted(10000));

    // The history row of the connect holds the values of the status line, not of the stray
    // report that was queued before the poll. It is written right after the event row.
    const auto connectRow = [&] {
        return recordRows(dir.path(), "HistorRecord.db",
                          "SELECT \"Input Voltage\", \"Output Voltage\", Load, Frequency, "
                          "Temperature FROM HistoryData WHERE Status = 'UPS is Connect!'");
    };
    EXPECT_TRUE(waitFor([&] { return !connectRow().isEmpty(); }, 30000))
        << eventTexts(dir.path()).join(", ").toStdString();
    EXPECT_EQ(eventTexts(dir.path()).mid(0, 2), (QStringList{"Program Start", "UPS is Connect"}));
    EXPECT_EQ(connectRow(), QStringList{" 228V| 229V| 34%|50.1Hz|77.0 F(25.0 C)"});

    QFile pid(pidFile);
    if (pid.open(QIODevice::ReadOnly)) ::kill(pid_t(pid.readAll().trimmed().toLongLong()), SIGTERM);
    if (!run.waitForFinished(20000)) {
        run.kill();
        run.waitForFinished(5000);
    }
}

namespace {

// A UPS of the 0665:5161 family that answers as it is asked, played by the test itself on the
// device side of umockdev's /dev/hidraw0: each command arrives as 9-byte writes (report id 0,
// then 8 bytes) up to its CR, and each reply goes back ended by a CR, or, as a unit behind some
// USB bridges sends it, with no CR and zero-padded to whole reports. Every command it received
// is kept, in the order it came.
class PlayedUps {
public:
    PlayedUps(int deviceFd, QByteArray status, QByteArray rating, bool carriageReturn)
        : fd_(deviceFd),
          status_(std::move(status)),
          rating_(std::move(rating)),
          carriageReturn_(carriageReturn) {
        thread_ = std::thread([this] { run(); });
    }
    ~PlayedUps() {
        stop_ = true;
        thread_.join();
    }
    QList<QByteArray> commands() const {
        QMutexLocker lock(&mutex_);
        return commands_;
    }

private:
    void run() {
        QByteArray pending, command;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) continue;
            pending.append(buffer, n);
            for (; pending.size() >= kReport + 1; pending.remove(0, kReport + 1)) {
                for (const char c : pending.mid(1, kReport)) {
                    if (c == '\r') {
                        answer(command);
                        command.clear();
                    } else if (c != '\0') {
                        command += c;
                    }
                }
            }
        }
    }
    void answer(const QByteArray& command) {
        {
            QMutexLocker lock(&mutex_);
            commands_ << command;
        }
        QByteArray reply;
        if (command == "I") reply = "#INNO TECH       UPS 1000   V1.0      ";
        if (command == "F") reply = rating_;
        if (command == "P") reply = "025";
        if (command == "Q1") reply = status_;
        if (reply.isEmpty()) return;
        if (carriageReturn_)
            reply += '\r';
        else
            reply.append(QByteArray((kReport - reply.size() % kReport) % kReport, '\0'));
        [[maybe_unused]] const ssize_t n = ::write(fd_, reply.constData(), size_t(reply.size()));
    }

    int fd_;
    QByteArray status_;
    QByteArray rating_;
    bool carriageReturn_;
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;
    QList<QByteArray> commands_;
    std::thread thread_;
};

}  // namespace

// The built monitor on a testbed /dev/hidraw0 whose UPS the test plays.
struct PlayedUpsMonitor {
    void start(const TempFolder& dir, const TempFolder& runtime, const QByteArray& status,
               const QByteArray& rating, bool carriageReturn) {
        // The testbed names its folder in UMOCKDEV_DIR, which the monitor inherits.
        testbed = umockdev_testbed_new();
        const QByteArray files = UMOCKDEV_FILES;
        GError* error = nullptr;
        ASSERT_TRUE(
            umockdev_testbed_add_from_file(testbed, files + "/ups-0665-5161.umockdev", &error))
            << error->message;
        ASSERT_TRUE(umockdev_testbed_load_ioctl(testbed, "/dev/hidraw0",
                                                files + "/ups-0665-5161.ioctl", &error))
            << error->message;
        const int deviceFd = umockdev_testbed_get_dev_fd(testbed, "/dev/hidraw0");
        ASSERT_GE(deviceFd, 0);
        ups = std::make_unique<PlayedUps>(deviceFd, status, rating, carriageReturn);

        QProcessEnvironment env = lumora::test::monitorEnvironment(runtime.path(), {});
        env.remove("LUMORA_UPS_SIM_SOCKET");
        env.insert("LD_PRELOAD", "libumockdev-preload.so.0");
        lumora.setProcessEnvironment(env);
        lumora.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora.start(dir.file("Lumora"), {});
        ASSERT_TRUE(lumora.waitForStarted(10000));
    }
    ~PlayedUpsMonitor() {
        if (lumora.state() != QProcess::NotRunning) lumora::test::stopProcess(lumora, 10000);
        ups.reset();
        if (testbed) g_object_unref(testbed);
    }

    UMockdevTestbed* testbed = nullptr;
    std::unique_ptr<PlayedUps> ups;
    QProcess lumora;
};

// A power failure on a HID unit ends in the shutdown command in the Q1 form the unit takes.
TEST(UsbHidUmockdev, ShutdownCommandReachesAHidUpsInItsQ1Form) {
    if (QStandardPaths::findExecutable(QStringLiteral("umockdev-run")).isEmpty())
        GTEST_SKIP() << "umockdev is not installed";

    TempFolder dir, runtime;
    ASSERT_TRUE(lumora::test::installPrograms(dir.path(), {"Lumora", "liborv.so"}));
    const QString ini = dir.ini();
    lumora::WriteIni(ini, "Mscomm", "ComboPort", "5");
    lumora::WriteIni(ini, "AlarmMessage", "CutACTimeMessage", "1");
    lumora::WriteIni(ini, "AlarmMessage", "BatteryTime", "0.05");
    lumora::WriteIni(ini, "AlarmMessage", "BefoShutDownTime", "120");

    PlayedUpsMonitor m;
    // On battery from the first poll.
    ASSERT_NO_FATAL_FAILURE(m.start(dir, runtime, "(000.0 000.0 229.0 034 50.1 25.4 25.0 10001000",
                                    "#230.0 004 12.00 50.0", true));
    const PlayedUps& ups = *m.ups;

    // The AC-failure countdown ends; no closer is installed, so the command goes out at once.
    const auto shutdowns = [&] {
        QList<QByteArray> out;
        for (const QByteArray& command : ups.commands())
            if (command.startsWith('S') || command.startsWith("RS")) out << command;
        return out;
    };
    EXPECT_TRUE(waitFor([&] { return !shutdowns().isEmpty(); }, 60000))
        << "commands: " << QByteArrayList(ups.commands()).join(", ").toStdString()
        << "; events: " << eventTexts(dir.path()).join(", ").toStdString();
    EXPECT_EQ(shutdowns().value(0), "S02");
}

// A unit behind a USB bridge ends its replies with no CR (46 status bytes, 21 rating bytes, in
// zero-padded reports): the monitor reads its rating and its status line all the same.
TEST(UsbHidUmockdev, AUnitEndingItsRepliesWithoutCrIsWatched) {
    if (QStandardPaths::findExecutable(QStringLiteral("umockdev-run")).isEmpty())
        GTEST_SKIP() << "umockdev is not installed";

    TempFolder dir, runtime;
    ASSERT_TRUE(lumora::test::installPrograms(dir.path(), {"Lumora", "liborv.so"}));
    lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "5");
    PlayedUpsMonitor m;
    ASSERT_NO_FATAL_FAILURE(m.start(dir, runtime, "(227.0 120.0 000.0 000 49.9 2.28 25.0 00000001",
                                    "#230.0 008 24.00 50.0", false));

    const auto connectRow = [&] {
        return recordRows(dir.path(), "HistorRecord.db",
                          "SELECT \"Input Voltage\", Frequency, Temperature FROM HistoryData "
                          "WHERE Status = 'UPS is Connect!'");
    };
    EXPECT_TRUE(waitFor([&] { return !connectRow().isEmpty(); }, 30000))
        << "commands: " << QByteArrayList(m.ups->commands()).join(", ").toStdString()
        << "; events: " << eventTexts(dir.path()).join(", ").toStdString();
    EXPECT_EQ(connectRow(), QStringList{" 227V|49.9Hz|77.0 F(25.0 C)"});
    // The identity, the rating and the probes were each asked once: none was taken for lost.
    EXPECT_EQ(m.ups->commands().mid(0, 5), (QList<QByteArray>{"I", "F", "P", "P", "P"}));
    EXPECT_EQ(eventTexts(dir.path()).count(QStringLiteral("UPS is disconnect")), 0);
}
