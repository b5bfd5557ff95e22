/*
 * Exercises the real port, QtSerialPort, over pseudo-terminals, and the scripted FakeSerialPort on
 * a virtual clock. A settings file in a temporary folder ties a port number to the slave side of
 * the terminal; the test opens the port by that number and plays the UPS on the master side.
 * Closing the master stands for a pulled adapter. Waits for real bytes are limited to two seconds,
 * while the fake port's replies fall due as the test advances its clock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <thread>

#include "FakeSerialPort.h"
#include "IniFile.h"
#include "QtSerialPort.h"
#include "TempFolder.h"
#include "VirtualClock.h"

using namespace lumora;
using lumora::test::FakeSerialPort;
using lumora::test::TempFolder;

TEST(SerialPortNumbers, DevicePathsFromSettingsOrDefaults) {
    TempFolder folder;
    for (int n = 1; n <= 4; ++n) {
        const auto device = QtSerialPort::devicePath(folder.ini(), n);  // no settings file at all
        // Port numbers count from one and the system's devices from zero: 1 gives /dev/ttyS0 and 4
        // gives /dev/ttyS3.
        EXPECT_EQ(device.path, QStringLiteral("/dev/ttyS%1").arg(n - 1));
        EXPECT_TRUE(device.error.isEmpty());
    }
    folder.write("UpsConfigure.ini",
                 "[Mscomm]\nComboPort=/dev/not-this-one\nComDevice2=/dev/ttyUSB0\nComDevice3=\n"
                 "ComDevice4=  /dev/serial/by-id/ups  \n");
    // ComboPort holds a path here, but it is not taken for one: port 1 has no ComDevice1 entry and
    // so keeps its default.
    EXPECT_EQ(QtSerialPort::devicePath(folder.ini(), 1).path, "/dev/ttyS0");
    EXPECT_EQ(QtSerialPort::devicePath(folder.ini(), 2).path, "/dev/ttyUSB0");
    EXPECT_EQ(QtSerialPort::devicePath(folder.ini(), 3).path, "/dev/ttyS2");  // empty = default
    // The blanks around the path in the settings are not part of it.
    EXPECT_EQ(QtSerialPort::devicePath(folder.ini(), 4).path, "/dev/serial/by-id/ups");
}

TEST(SerialPortNumbers, NumbersOutsideOneToFourAreRefused) {
    TempFolder folder;
    // Both entries name a device, so the refusal of 0 and 5 comes from the number itself and not
    // from a missing setting.
    folder.write("UpsConfigure.ini", "[Mscomm]\nComDevice0=/dev/ttyS0\nComDevice5=/dev/ttyS0\n");
    for (int n : {0, 5, -1, 99}) {
        SCOPED_TRACE(n);
        const auto device = QtSerialPort::devicePath(folder.ini(), n);
        EXPECT_TRUE(device.path.isEmpty());
        EXPECT_TRUE(device.error.contains(QStringLiteral("COM%1").arg(n)));
        QtSerialPort port(folder.ini());
        const SerialPortResult opened = port.open(n);
        EXPECT_FALSE(opened.ok);
        EXPECT_FALSE(opened.error.isEmpty());
        EXPECT_FALSE(port.isOpen());
    }
}

TEST(QtSerialPortTest, OpenFailureGivesAnErrorText) {
    TempFolder folder;
    folder.write("UpsConfigure.ini",
                 "[Mscomm]\nComDevice1=" + folder.file("no-such-tty").toUtf8() + "\n");
    QtSerialPort port(folder.ini());
    const SerialPortResult opened = port.open(1);
    EXPECT_FALSE(opened.ok);
    EXPECT_TRUE(opened.error.contains("COM1"));
    EXPECT_FALSE(port.isOpen());
    // On a port that never opened, a write reports failure and a read just comes back empty, so
    // callers need no check of their own before either.
    EXPECT_FALSE(port.write("Q1\r").ok);
    EXPECT_TRUE(port.readAll().isEmpty());
}

namespace {

// The far end of a pseudo-terminal: the test plays the UPS on the master side.
class PseudoTerminal {
public:
    // The slave can be opened only after the grant and the unlock. If a step fails, slave_ stays
    // empty and ok() tells the test.
    PseudoTerminal() {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            // ptsname may return a buffer that its next call overwrites, so the path is copied at
            // once.
            slave_ = QString::fromLocal8Bit(::ptsname(master_));
        }
    }
    ~PseudoTerminal() { closeMaster(); }
    bool ok() const { return master_ >= 0 && !slave_.isEmpty(); }
    QString slavePath() const { return slave_; }
    // Setting -1 makes a second call harmless. The destructor calls this again after a test has
    // closed the master itself, and by then the old number could belong to another open file.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // The line settings of the slave side, which the master side reports.
    termios settings() const {
        termios t{};
        ::tcgetattr(master_, &t);
        return t;
    }
    void setSettings(const termios& t) { ::tcsetattr(master_, TCSANOW, &t); }
    bool send(const QByteArray& bytes) {
        // A write that takes only part of the bytes counts as a failure, as does an error.
        return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What the port wrote, waiting up to two seconds for count bytes.
    QByteArray receive(qsizetype count) {
        QByteArray got;
        QElapsedTimer waited;
        waited.start();
        while (got.size() < count && waited.elapsed() < 2000) {
            // Waits in slices of 50 ms so that the two-second limit is looked at again even if
            // nothing arrives.
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char buffer[256];
                // One read takes up to 256 bytes, so the result can be longer than count;
                // unexpected extra bytes then show up in the caller's comparison.
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) got.append(buffer, n);
            }
        }
        return got;
    }

private:
    int master_ = -1;
    QString slave_;
};

// Polls the port as the reply reader does, up to two seconds, until count bytes have come.
QByteArray readFromPort(SerialPort& port, qsizetype count) {
    QByteArray got;
    QElapsedTimer waited;
    waited.start();
    while (got.size() < count && waited.elapsed() < 2000) {
        // A reply can arrive in pieces, which are joined here. If time runs out the result is
        // short, and the caller's comparison fails.
        got += port.readAll();
        if (got.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

}  // namespace

TEST(QtSerialPortTest, SetsTheLineOnOpenAndPassesBytesBothWays) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    // Leave the line in other settings first, so the open must set every one of them.
    termios other = pty.settings();
    ::cfsetispeed(&other, B9600);
    ::cfsetospeed(&other, B9600);
    // The character size is a field of several bits, so it is cleared before CS7 goes in;
    // otherwise bits of the old size would remain.
    other.c_cflag = (other.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
    pty.setSettings(other);

    TempFolder folder;
    folder.write("UpsConfigure.ini",
                 "[Mscomm]\nComboPort=1\nComDevice1=" + pty.slavePath().toUtf8() + "\n");
    QtSerialPort port(folder.ini());
    const SerialPortResult opened = port.open(1);
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portNumber(), 1);

    // Read back through the master after the open: 2400 baud, eight data bits, no parity and one
    // stop bit are expected.
    const termios line = pty.settings();
    EXPECT_EQ(::cfgetospeed(&line), speed_t(B2400));
    EXPECT_EQ(::cfgetispeed(&line), speed_t(B2400));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(line.c_cflag & PARENB);
    EXPECT_FALSE(line.c_cflag & CSTOPB);

    ASSERT_TRUE(port.write("Q1\r").ok);
    EXPECT_EQ(pty.receive(3), QByteArray("Q1\r"));

    // The reply ends in a carriage return, which a terminal in its usual line mode would turn into
    // a line feed. It comes through unchanged only if the open has switched that off.
    const QByteArray reply = "(230.4 230.4 220.0 045 50.0 27.0 25.0 00001000\r";
    ASSERT_TRUE(pty.send(reply));
    EXPECT_EQ(readFromPort(port, reply.size()), reply);  // bytes pass unchanged, CR included
    EXPECT_EQ(port.bytesWaitingIn(), 0);

    // What arrived before a discard is gone; what comes after is read.
    ASSERT_TRUE(pty.send("garbage"));
    QElapsedTimer waited;
    waited.start();
    // All seven bytes must be in before the discard. Any that came later would survive it and be
    // read in front of the "#".
    while (port.bytesWaitingIn() < 7 && waited.elapsed() < 2000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(port.bytesWaitingIn(), 7);
    port.discardInput();
    EXPECT_EQ(port.bytesWaitingIn(), 0);
    ASSERT_TRUE(pty.send("#"));
    EXPECT_EQ(readFromPort(port, 1), QByteArray("#"));

    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.write("I\r").ok);
}

TEST(QtSerialPortTest, DeviceThatGoesAwayLeavesThePortClosed) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    TempFolder folder;
    folder.write("UpsConfigure.ini", "[Mscomm]\nComDevice3=" + pty.slavePath().toUtf8() + "\n");
    QtSerialPort port(folder.ini());
    ASSERT_TRUE(port.open(3).ok);
    pty.closeMaster();  // the adapter is pulled

    // discardInput returns nothing, so the loss of the device shows in isOpen() afterwards.
    port.discardInput();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.readAll().isEmpty());
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.write("Q1\r").ok);
}

TEST(FakeSerialPortTest, RepliesArriveOnTheClockAndUnpluggingFailsTheLine) {
    VirtualClock clock;
    FakeSerialPort port(clock);
    port.setReply("Q1\r", "(standing\r", 200);
    // The queued reply is used first and only once; the standing one answers the next write of the
    // same query.
    port.queueReply("Q1\r", "(first\r", 100);
    ASSERT_TRUE(port.open(2).ok);

    ASSERT_TRUE(port.write("Q1\r").ok);
    // One millisecond before the reply is due there must be nothing to read; the next step reaches
    // the 100 exactly.
    clock.advance(99);
    EXPECT_EQ(port.bytesWaitingIn(), 0);
    clock.advance(1);
    EXPECT_EQ(port.readAll(), QByteArray("(first\r"));
    ASSERT_TRUE(port.write("Q1\r").ok);
    ASSERT_TRUE(port.write("I\r").ok);  // no reply scripted: silence
    // 500 ms is well past the 200 of the standing reply, so an answer to "I" would have had time
    // to appear as well.
    clock.advance(500);
    EXPECT_EQ(port.readAll(), QByteArray("(standing\r"));
    EXPECT_EQ(port.written(), (QList<QByteArray>{"Q1\r", "Q1\r", "I\r"}));

    // Due in 10 ms, but the plug is pulled before the clock moves.
    port.arrive("noise", 10);
    port.setPlugged(false);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.open(2).ok);
    EXPECT_FALSE(port.write("Q1\r").ok);
    EXPECT_EQ(port.failedWrites(), 1);
    port.setPlugged(true);
    ASSERT_TRUE(port.open(2).ok);
    clock.advance(100);
    EXPECT_TRUE(port.readAll().isEmpty());  // what was on the way when it was pulled is lost
    // The refused open while unplugged is not counted, only the two that succeeded.
    EXPECT_EQ(port.openCount(), 2);
    EXPECT_FALSE(port.open(5).ok);
}

TEST(QtSerialPortTest, ALockFilePlantedInTheSharedLockFolderDoesNotKeepThePortShut) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    // The lock a serial library would look for, held in the name of a process that lives (this
    // one), as another local user can leave it in the world-writable lock folder.
    QString name = pty.slavePath().mid(int(qstrlen("/dev/")));
    // Builds the name in the usual style of such locks: /dev/pts/3 loses its five leading
    // characters and becomes pts_3, which gives LCK..pts_3.
    name.replace(u'/', u'_');
    QFile planted(QStringLiteral("/run/lock/LCK..") + name);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly | QIODevice::Truncate));
    planted.write(QByteArray::number(qint64(::getpid())) + "\nother\nlocalhost\n");
    planted.close();

    TempFolder folder;
    folder.write("UpsConfigure.ini", "[Mscomm]\nComDevice1=" + pty.slavePath().toUtf8() + "\n");
    QtSerialPort port(folder.ini());
    const SerialPortResult opened = port.open(1);
    // Removed before the assertion, which would leave the test on failure and the lock file in the
    // shared folder.
    planted.remove();
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    ASSERT_TRUE(port.write("Q1\r").ok);
    EXPECT_EQ(pty.receive(3), QByteArray("Q1\r"));

    // Exclusive use is taken on the device itself: a second open is refused and says why.
    QtSerialPort second(folder.ini());
    const SerialPortResult refused = second.open(1);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("COM1")) << refused.error.toStdString();
    port.close();
    // Closing the first port must give up its exclusive use, or this open would be refused too.
    EXPECT_TRUE(second.open(1).ok);
}

TEST(QtSerialPortTest, ADeviceThatGoesAwayCostsNothingUntilItIsNextRead) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    TempFolder folder;
    folder.write("UpsConfigure.ini", "[Mscomm]\nComDevice1=" + pty.slavePath().toUtf8() + "\n");
    QtSerialPort port(folder.ini());
    ASSERT_TRUE(port.open(1).ok);
    pty.closeMaster();  // the adapter is pulled

    // The event loop, left alone for a while, must sleep rather than spin on the dead line.
    int wakeUps = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // There is no dispatcher if the test program has not created a Qt application object.
    ASSERT_NE(dispatcher, nullptr);
    const auto counter =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&wakeUps] { ++wakeUps; });
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    // The lambda refers to the local counter, so it must not stay connected to the dispatcher once
    // the test returns.
    QObject::disconnect(counter);
    // Fewer than 30 in 300 ms is under one wake-up per 10 ms; a loop spinning on the dead line
    // would exceed that by far.
    EXPECT_LT(wakeUps, 30);
    EXPECT_TRUE(port.readAll().isEmpty());
    EXPECT_FALSE(port.isOpen());
}
