// Runs the real ups-sim and talks to it as the monitor does: its pseudo-terminal at 2400 8N1,
// and liborv.so loaded through OrvUsbDevice. State changes go in through its standard input.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QSerialPort>
#include <cstring>

#include "QtPrinters.h"
#include "TempFolder.h"
#include "UsbLibrary.h"

namespace lumora {
namespace {

constexpr int kTimeoutMs = 10'000;

class UpsSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        socketPath = folder.file(QStringLiteral("ups-sim.sock"));
        logPath = folder.file(QStringLiteral("ups-sim.log"));
        sim.setProgram(QStringLiteral(UPS_SIM_PATH));
        sim.setArguments({QStringLiteral("--socket"), socketPath, QStringLiteral("--log"), logPath,
                          QStringLiteral("--pty-file"), folder.file(QStringLiteral("pty"))});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(kTimeoutMs));
        ptyPath = QString::fromLocal8Bit(nextOutputLine());
        ASSERT_TRUE(ptyPath.startsWith(QStringLiteral("/dev/"))) << ptyPath.toStdString();
        EXPECT_EQ(folder.read(QStringLiteral("pty")).trimmed(), ptyPath.toLocal8Bit());
    }

    void TearDown() override {
        if (sim.state() == QProcess::NotRunning) return;
        sim.write("quit\n");
        if (!sim.waitForFinished(kTimeoutMs)) {
            sim.kill();
            sim.waitForFinished(kTimeoutMs);
        }
        // Ending cleanly removes the socket file.
        EXPECT_FALSE(QFile::exists(socketPath));
    }

    QByteArray nextOutputLine() {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!sim.canReadLine() && !deadline.hasExpired())
            sim.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        return sim.readLine().trimmed();
    }

    // Sends a script line and waits until the simulator has carried it out.
    void script(const QByteArray& line) {
        sim.write(line + '\n');
        EXPECT_EQ(nextOutputLine(), "ok: " + line);
    }

    void openSerial() {
        serial.setPortName(ptyPath);
        ASSERT_TRUE(serial.open(QIODevice::ReadWrite)) << serial.errorString().toStdString();
        ASSERT_TRUE(serial.setBaudRate(QSerialPort::Baud2400));
        ASSERT_TRUE(serial.setDataBits(QSerialPort::Data8));
        ASSERT_TRUE(serial.setParity(QSerialPort::NoParity));
        ASSERT_TRUE(serial.setStopBits(QSerialPort::OneStop));
        ASSERT_TRUE(serial.setFlowControl(QSerialPort::NoFlowControl));
    }

    // Sends bytes and collects the answer until it holds `expected` bytes or waitMs passes.
    QByteArray ask(const QByteArray& bytes, qsizetype expected, int waitMs = kTimeoutMs) {
        serial.write(bytes);
        serial.waitForBytesWritten(kTimeoutMs);
        QByteArray answer;
        QDeadlineTimer deadline(waitMs);
        while (answer.size() < expected && !deadline.hasExpired()) {
            if (serial.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                answer += serial.readAll();
        }
        return answer + serial.readAll();
    }

    void send(const QByteArray& bytes) {
        serial.write(bytes);
        serial.waitForBytesWritten(kTimeoutMs);
    }

    QByteArray log() const { return folder.read(QStringLiteral("ups-sim.log")); }

    // Waits until the command log holds this text.
    bool logged(const QByteArray& text) {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!log().contains(text)) {
            if (deadline.hasExpired()) return false;
            serial.waitForReadyRead(20);
        }
        return true;
    }

    test::TempFolder folder;
    QString socketPath;
    QString logPath;
    QString ptyPath;
    QProcess sim;
    QSerialPort serial;
};

TEST_F(UpsSimTest, SerialLineAnswersQueriesAndFollowsTheScript) {
    openSerial();
    const QByteArray status = ask("Q1\r", 47);
    ASSERT_EQ(status.size(), 47) << status.toStdString();
    EXPECT_TRUE(status.startsWith('('));
    EXPECT_TRUE(status.endsWith("00000000\r"));

    // The identification sequence as the monitor sends it: one read takes all replies.
    const QByteArray identity = ask("I\r", 39) + ask("F\r", 22) + ask("P\rP\rP\r", 12);
    EXPECT_EQ(identity.size(), 39 + 22 + 12);
    EXPECT_TRUE(
        identity.startsWith("#LUMORA POWER    LX-1000    2.10      \r#230.0 010 24.00 50.0\r"));
    EXPECT_TRUE(identity.endsWith(" 25\r"));

    script("utility fail");
    script("battery low");
    EXPECT_TRUE(ask("Q1\r", 47).endsWith("11000000\r"));

    // Self-test until battery low is over at once here; a timed test runs until cancelled.
    send("T05\r");
    EXPECT_TRUE(ask("Q1\r", 47).endsWith("11000100\r"));
    send("CT\r");
    EXPECT_TRUE(ask("Q1\r", 47).endsWith("11000000\r"));

    // A shutdown with its minutes in one digit is not a Q1 command: refused, nothing done.
    send("S2\r      ");
    EXPECT_TRUE(logged("serial-in \"S2\\r      \"")) << log().toStdString();
    EXPECT_TRUE(logged("serial-command Refused \"S2\""));
    EXPECT_TRUE(ask("Q1\r", 47).endsWith("11000000\r"));
    // The padded Q1 form arrives byte for byte and raises the shutdown bit.
    send("S02\r     ");
    EXPECT_TRUE(logged("serial-in \"S02\\r     \"")) << log().toStdString();
    EXPECT_TRUE(logged("serial-command Shutdown \"S02\""));
    EXPECT_TRUE(ask("Q1\r", 47).endsWith("11000010\r"));

    script("garbage 1");
    const QByteArray garbage = ask("Q1\r", 47);
    EXPECT_EQ(garbage.size(), 47);
    EXPECT_FALSE(garbage.startsWith('('));
    script("answer off");
    EXPECT_EQ(ask("Q1\r", 47, 700), QByteArray());
    script("answer on");
    script("delay 300");
    EXPECT_EQ(ask("Q1\r", 47).size(), 47);
}

TEST_F(UpsSimTest, UsbLibraryReachesTheSimulator) {
    qputenv("LUMORA_UPS_SIM_SOCKET", socketPath.toLocal8Bit());
    OrvUsbDevice device(QStringLiteral(ORV_LIBRARY_PATH));
    // The simulator plays a kind-1 device until told otherwise.
    EXPECT_EQ(device.hidHandle(2).value, 0);
    ASSERT_EQ(device.hidHandle(1).value, 1);

    QByteArray ack = "  ", reply(kDeviceReplySize, ' '), result;
    device.cmdOutput(UsbCommand::IdentityQuery, ack);
    EXPECT_EQ(ack, "I1");
    device.cmdInput(reply, result);
    EXPECT_EQ(result, "sucess");
    EXPECT_EQ(reply, QByteArray("#LUMORA POWER    LX-1000    2.10").leftJustified(50, ' '));

    device.cmdOutput(UsbCommand::RatingQuery, ack);
    EXPECT_EQ(ack, "F1");
    script("utility fail");
    device.cmdOutput(UsbCommand::StatusQuery, ack);
    device.cmdInput(reply, result);
    EXPECT_EQ(reply.left(46), "(000.0 230.0 230.0 034 50.0 27.4 25.0 10000000");

    script("sensor off");
    device.cmdOutput(UsbCommand::TemperatureProbe, ack);
    device.cmdInput(reply, result);
    EXPECT_EQ(reply.left(3), " NN");

    QByteArray noAck;
    EXPECT_TRUE(device.cmdtest("SK02R9999", noAck).ok);
    device.cmdOutput(UsbCommand::StatusQuery, ack);
    device.cmdInput(reply, result);
    EXPECT_EQ(reply.mid(44, 1), "1");

    script("answer off");
    device.cmdOutput(UsbCommand::IdentityQuery, ack);
    EXPECT_EQ(ack, "I0");
    const QByteArray before = reply;
    device.cmdInput(reply, result);
    EXPECT_EQ(result, "failed");
    EXPECT_EQ(reply, before);

    script("kind 2");
    EXPECT_EQ(device.hidHandle(2).value, 1);
    device.closeHandleDevice();

    const QByteArray text = log();
    EXPECT_TRUE(text.contains("usb HidHandle 2 -> 0")) << text.toStdString();
    EXPECT_TRUE(text.contains("usb CmdOutput 2 Identity ack \"I1\""));
    EXPECT_TRUE(text.contains("usb Cmdtest \"S02R9999\\r\" Shutdown"));
    EXPECT_TRUE(text.contains("usb CloseHandleDevice"));
    qunsetenv("LUMORA_UPS_SIM_SOCKET");
}

// The monitor's command texts, as it stores them, reach the UPS in the Q1 forms that it takes:
// ups-sim's log shows the bytes the library sent and what the UPS made of them.
TEST_F(UpsSimTest, LibrarySendsTheMonitorsCommandTextsInTheirQ1Forms) {
    qputenv("LUMORA_UPS_SIM_SOCKET", socketPath.toLocal8Bit());
    OrvUsbDevice device(QStringLiteral(ORV_LIBRARY_PATH));
    ASSERT_EQ(device.hidHandle(1).value, 1);
    const QByteArray texts[] = {"SK02\r    ", "SK02R9999",  "SK10\r    ", "SK10R9999", "RS02R0030",
                                "RS10R9999",  "S0.5\r    ", "S0.5R9999",  "T05",       "TL"};
    QByteArray noAck;
    for (const QByteArray& text : texts) ASSERT_TRUE(device.cmdtest(text, noAck).ok);

    // A text of no known form goes out as it was given, with one line on standard error.
    const int savedStderr = ::dup(2);
    const QString errors = folder.file(QStringLiteral("stderr"));
    const int errorFile = ::open(errors.toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(errorFile, 0);
    ::dup2(errorFile, 2);
    device.cmdtest("T1.5", noAck);
    ::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(errorFile);
    const QByteArray errorLines = folder.read(QStringLiteral("stderr"));
    EXPECT_EQ(errorLines.count('\n'), 1) << errorLines.toStdString();
    EXPECT_TRUE(errorLines.startsWith("liborv: the command \"T1.5\"")) << errorLines.toStdString();
    device.closeHandleDevice();
    qunsetenv("LUMORA_UPS_SIM_SOCKET");

    QList<QByteArray> received;
    for (const QByteArray& line : log().split('\n'))
        if (const qsizetype at = line.indexOf("usb Cmdtest "); at >= 0)
            received << line.mid(at + 12);
    const QList<QByteArray> expected = {
        "\"S02\\r\" Shutdown",      "\"S02R9999\\r\" Shutdown", "\"S10\\r\" Shutdown",
        "\"S10R9999\\r\" Shutdown", "\"S02R0030\\r\" Shutdown", "\"S10R9999\\r\" Shutdown",
        "\"S.5\\r\" Shutdown",      "\"S.5R9999\\r\" Shutdown", "\"T05\\r\" TestMinutes",
        "\"TL\\r\" TestTillLow",    "\"T1.5\" Refused"};
    EXPECT_EQ(received, expected);
}

TEST_F(UpsSimTest, LibraryFindsTheSocketInItsConfFileAndKeepsToItsBuffers) {
    // A copy of the library in a folder of its own, with orv-sim.conf beside it.
    const QString copy = folder.file(QStringLiteral("lib/liborv.so"));
    ASSERT_TRUE(QDir().mkpath(folder.file(QStringLiteral("lib"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_LIBRARY_PATH), copy));
    folder.write(QStringLiteral("lib/orv-sim.conf"),
                 "# ups-sim socket\n" + socketPath.toLocal8Bit() + "\n");
    qunsetenv("LUMORA_UPS_SIM_SOCKET");

    QLibrary library(copy);
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    using Open = qint32 (*)(qint32);
    using Output = qint32 (*)(qint32, char*);
    using Input = qint32 (*)(char*, char*);
    const auto open = reinterpret_cast<Open>(library.resolve("HidHandle"));
    const auto output = reinterpret_cast<Output>(library.resolve("CmdOutput"));
    const auto input = reinterpret_cast<Input>(library.resolve("CmdInput"));
    ASSERT_TRUE(open && output && input);
    ASSERT_EQ(open(1), 1);

    // Guard bytes behind each buffer must survive every call.
    char ack[2 + 4];
    char reply[50 + 4];
    char result[6 + 4];
    std::memset(ack, '!', sizeof ack);
    std::memset(reply, '!', sizeof reply);
    std::memset(result, '!', sizeof result);
    script("set maker A MAKER NAME LONGER THAN ALL");
    output(2, ack);
    input(reply, result);
    EXPECT_EQ(QByteArray(ack, sizeof ack), "I1!!!!");
    EXPECT_EQ(QByteArray(result, sizeof result), "sucess!!!!");
    EXPECT_EQ(QByteArray(reply + 50, 4), "!!!!");
    EXPECT_EQ(QByteArray(reply, 17), "#A MAKER NAME LO ");
}

}  // namespace
}  // namespace lumora
