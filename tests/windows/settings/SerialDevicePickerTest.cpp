// The serial device of a COM entry: which devices are offered, how the UPS settings window maps an
// entry to one and stores it, and what a user without the rights to a port is told.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <memory>

#include "FakeSerialPort.h"
#include "IniFile.h"
#include "MonitorFixture.h"
#include "QtSerialPort.h"
#include "SerialDevicePicker.h"
#include "UpsSettingsWindow.h"

namespace lumora::test {
namespace {

// A /dev of our own: device nodes are stood in for by plain files, the stable names by links.
class FakeDevices {
public:
    FakeDevices() {
        for (const char* name :
             {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0", "tty0", "null"})
            dev.write(QString::fromLatin1(name), {});
        QDir(dev.path()).mkpath("serial/by-id");
        QFile::link("../../ttyUSB1", dev.file("serial/by-id/usb-FTDI_FT232R_UPS-if00-port0"));
        // The kernel knows ttyS2 has no UART behind it.
        QDir(sys.path()).mkpath("class/tty/ttyS2");
        sys.write("class/tty/ttyS2/type", "0\n");
        QDir(sys.path()).mkpath("class/tty/ttyS1");
        sys.write("class/tty/ttyS1/type", "4\n");
    }
    QString stable() const { return dev.file("serial/by-id/usb-FTDI_FT232R_UPS-if00-port0"); }
    TempFolder dev, sys;
};

TEST(SerialDevices, StableNamesComeFirstAndStandForTheirKernelNames) {
    FakeDevices d;
    EXPECT_EQ(SerialDevicePicker::presentDevices(d.dev.path(), d.sys.path()),
              QStringList({d.stable(), d.dev.file("ttyUSB0"), d.dev.file("ttyACM0"),
                           d.dev.file("ttyS0"), d.dev.file("ttyS1"), d.dev.file("ttyS10")}));
    EXPECT_TRUE(SerialDevicePicker::presentDevices(d.sys.path(), d.sys.path()).isEmpty());
}

class SerialDevicePickerTest : public MonitorFixture {
protected:
    SerialDevicePickerTest() {
        context.serialPortMoved = [this](int comPort) { moves << comPort; };
        setIni("AlarmMessage", "NormalMessage", "UPS is  Normal !");
        const char* const times[][2] = {{"CutACTimeMessage", "5"},
                                        {"ShutTimeMessage", "60"},
                                        {"ShutAlarmTimeMessage", "10"},
                                        {"BatteryTime", "10"},
                                        {"BatteryEndTime", "1"}};
        for (const auto& t : times) setIni("AlarmMessage", t[0], t[1]);
        setIni("DataRecord", "HistoryTimerDelay", "5");
    }
    UpsSettingsWindow* open() {
        window_ = std::make_unique<UpsSettingsWindow>(context, &port);
        window_->show();
        picker()->setFolders(devices.dev.path(), devices.sys.path());
        return window_.get();
    }
    SerialDevicePicker* picker() const {
        return window_->findChild<SerialDevicePicker*>("DevicePicker");
    }
    QComboBox* list(const char* name) const { return window_->findChild<QComboBox*>(name); }
    QString note() const { return window_->findChild<QLabel*>("LblDeviceNote")->text(); }
    void ok() { window_->findChild<QToolButton*>("Image5")->click(); }

    FakeDevices devices;
    FakeSerialPort port{clock};
    QList<int> moves;
    std::unique_ptr<UpsSettingsWindow> window_;
};

TEST_F(SerialDevicePickerTest, AComEntryShowsItsDeviceAndStoresTheOnePicked) {
    setIni("Mscomm", "ComboPortType", "1");
    setIni("Mscomm", "ComDevice1", devices.dev.file("ttyACM0"));
    port.open(2);
    open();
    // COM2 has no device of its own in the file: it stands for the second classic port.
    EXPECT_TRUE(picker()->isEnabled());
    EXPECT_EQ(window_->findChild<QLabel*>("LblDevice")->text(), "COM2 is the device");
    EXPECT_EQ(list("ComboDevice")->currentText(), "/dev/ttyS1");
    EXPECT_EQ(list("ComboDevice")->itemText(0), devices.stable());

    list("ComboPort")->setCurrentIndex(0);
    EXPECT_EQ(list("ComboDevice")->currentText(), devices.dev.file("ttyACM0"));
    EXPECT_TRUE(note().isEmpty());
    list("ComboPort")->setCurrentIndex(1);
    list("ComboDevice")->setCurrentIndex(0);  // the adapter, by its stable name
    list("ComboPort")->setCurrentIndex(4);    // USB has no device
    EXPECT_FALSE(picker()->isEnabled());
    list("ComboPort")->setCurrentIndex(1);  // the choice is kept while the window is open
    EXPECT_EQ(list("ComboDevice")->currentText(), devices.stable());

    ok();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(ini("Mscomm", "ComboPort"), "2");
    EXPECT_EQ(ini("Mscomm", "ComDevice2"), devices.stable());
    EXPECT_EQ(ini("Mscomm", "ComDevice1"), devices.dev.file("ttyACM0"));
    EXPECT_EQ(ini("Mscomm", "ComDevice3"), "");
    // Same COM entry, another device: the port is opened again on it.
    EXPECT_EQ(port.openCount(), 2);
    EXPECT_EQ(moves, QList<int>({2}));
    EXPECT_EQ(QtSerialPort::devicePath(dir.ini(), 2).path, devices.stable());

    // Unchanged, nothing is written and the port stays as it is.
    open();
    EXPECT_EQ(list("ComboDevice")->currentText(), devices.stable());
    ok();
    EXPECT_EQ(port.openCount(), 2);
    EXPECT_EQ(moves, QList<int>({2}));
}

TEST_F(SerialDevicePickerTest, ATypedDeviceThatIsNotThereIsSaidSoAndStoredAllTheSame) {
    setIni("Mscomm", "ComboPortType", "0");
    open();
    list("ComboDevice")->setEditText(devices.dev.file("ttyUSB7"));
    EXPECT_EQ(note(), devices.dev.file("ttyUSB7") + " is not there now.");
    ok();
    EXPECT_EQ(ini("Mscomm", "ComDevice1"), devices.dev.file("ttyUSB7"));
}

// What a user who may not use the port reads. Root may open anything: as root the test asks as
// nobody, of a port of the group dialout; otherwise as itself, of a port it took its rights from.
TEST(SerialPortRights, APortWithoutRightsNamesTheGroupToJoin) {
    TempFolder folder;
    ::chmod(folder.path().toLocal8Bit().constData(), 0755);
    folder.write("ttyS0", {});
    const QString path = folder.file("ttyS0");
    const QByteArray device = path.toLocal8Bit();
    lumora::WriteIni(folder.ini(), "Mscomm", "ComDevice1", path);
    const bool root = ::geteuid() == 0;
    QString user, group;
    if (root) {
        const struct group* dialout = ::getgrnam("dialout");
        ASSERT_NE(dialout, nullptr) << "Debian has the group dialout";
        ASSERT_EQ(::chown(device.constData(), 0, dialout->gr_gid), 0);
        ::chmod(device.constData(), 0660);
        user = "nobody";
        group = "dialout";
    } else {
        ::chmod(device.constData(), 0);
        user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
        const struct group* own = ::getgrgid(::getegid());
        group = own && ::getegid() != 0 ? QString::fromLocal8Bit(own->gr_name) : "dialout";
    }
    const auto ask = [&] {
        QtSerialPort port(folder.ini());
        return port.open(1).error + '\n' + QtSerialPort::permissionAdvice(path);
    };

    QString answer;
    if (!root) {
        answer = ask();
    } else {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            const bool dropped =
                ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
            const QByteArray bytes = (dropped ? ask() : QStringLiteral("still root")).toUtf8();
            [[maybe_unused]] const ssize_t n =
                ::write(pipeEnds[1], bytes.constData(), bytes.size());
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        QByteArray received;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
        ::close(pipeEnds[0]);
        ::waitpid(child, nullptr, 0);
        answer = QString::fromUtf8(received);
    }

    const QStringList lines = answer.split('\n');
    ASSERT_EQ(lines.size(), 2) << answer.toStdString();
    const QString advice = "You have no permission to use " + path + ": join the group " + group +
                           " (sudo adduser " + user + " " + group + "), then log out and in again.";
    EXPECT_EQ(lines[0], "Cannot open COM1 (" + path + "): " + advice);
    EXPECT_EQ(lines[1], advice);
    if (root) {
        EXPECT_EQ(QtSerialPort::permissionAdvice(path), "");  // root may use it
    }
}

}  // namespace
}  // namespace lumora::test
