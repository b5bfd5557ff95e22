// The built monitor on the real HID path of liborv.so (hidapi's hidraw backend), with no
// hardware and no root: umockdev plays a UPS of the 0665:5161 family on /dev/hidraw0, with its
// report descriptor and its side of the dialogue in 8-byte reports.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>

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
