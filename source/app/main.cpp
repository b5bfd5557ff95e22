// Lumora: builds the real services and the main window, nothing else.

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "AlarmMessageWindow.h"
#include "ControlCenter.h"
#include "EventRecordWindow.h"
#include "HistoryDataWindow.h"
#include "LiveStatusPanel.h"
#include "LogindPowerControl.h"
#include "MainForm.h"
#include "MessageBoxService.h"
#include "Meter.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "MonthRecordWindow.h"
#include "PaintPictureWindow.h"
#include "PowerAlarms.h"
#include "ProcessLauncher.h"
#include "QtSerialPort.h"
#include "RealClock.h"
#include "RecordStores.h"
#include "ScheduleChecks.h"
#include "ScheduleEditor.h"
#include "SerialShutdownCommandSender.h"
#include "ShutdownRoad.h"
#include "SingleInstance.h"
#include "TarnixWindow.h"
#include "UpsLinkSet.h"
#include "UpsSettingsWindow.h"
#include "UsbLibrary.h"
#include "UsbLink.h"
#include "UsbShutdownCommandSender.h"
#include "WindowRegistry.h"
#include "serial/SerialLink.h"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// The main window while the event loop runs. A lost X connection ends the process through the
// display layer's own exit(); this handler of exit() then writes the exit item's records and ends
// the program before anything is torn down. It runs after the exit handlers registered later than
// it, which have already freed state of the toolkit's: it touches no window and not the display.
lumora::MainForm* formAtExit = nullptr;

void endOnLostDisplay() {
    if (lumora::MainForm* form = std::exchange(formAtExit, nullptr)) form->endOnLostDisplay();
}

}  // namespace

int main(int argc, char** argv) {
    // All the descriptors this user may have: a monitor that runs out of them in the middle of a
    // shutdown (a flood of connections, a leak somewhere) is ended by the libraries under it.
    if (rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // The windows change a label or two at a time, the clock once a second. Drawn through X11
    // shared memory, each such change waits for a round trip to the X server before the next
    // drawing may touch the shared image, which wakes two threads every second the window is
    // shown; sending the few pixels of a label over the connection costs less. A setting of the
    // user's own is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace lumora;
    RealClock clock;
    // A second start only asks the first to show its window; it touches no file.
    SingleInstance instance(clock);
    if (!instance.tryBecomePrimary()) {
        instance.sendRestore();
        return 0;
    }

    const QString folder = QCoreApplication::applicationDirPath();
    RecordStores records(clock, folder);
    WidgetMessageBoxService messages;
    LogindPowerControl power;
    DetachedProcessLauncher launcher;
    WindowRegistry windows;
    MonitorState state;
    // The UPS's USB library beside the program, and the serial port of [Mscomm] ComDevice1..4.
    OrvUsbDevice usbDevice(OrvUsbDevice::defaultLibraryPath());
    QtSerialPort serialPort(QDir(folder).filePath(QStringLiteral("UpsConfigure.ini")));

    MonitorContext context{clock, folder, records, messages, power, launcher, windows, state};
    // Once per record file and run of failures; the box does not wait for its OK.
    records.setFailureHandler([&messages](const QString& file, const QString& reason) {
        messages.information(nullptr, QStringLiteral("Lumora"),
                             QStringLiteral("Records cannot be written to %1: %2\n"
                                            "Monitoring and the shutdown go on.")
                                 .arg(QDir::toNativeSeparators(file), reason));
    });
    context.endProgram = [](int code) {
        // Ends at once, also from inside a wait: every record is already committed to disk.
        std::fflush(nullptr);
        std::_Exit(code);
    };

    windows.registerWindow(QStringLiteral("frmTarnix"), [&clock, folder](QWidget* owner) {
        return new TarnixWindow(clock, folder, owner);
    });
    windows.registerWindow(QStringLiteral("frmAlarmInformation"), [folder](QWidget* owner) {
        return new AlarmMessageWindow(folder, owner);
    });
    windows.registerWindow(QStringLiteral("frmEnviroment2"),
                           [&context, &serialPort](QWidget* owner) {
                               return new UpsSettingsWindow(context, &serialPort, owner);
                           });

    windows.registerWindow(QStringLiteral("frmEventRecord"), [folder](QWidget* owner) {
        return new EventRecordWindow(folder, owner);
    });
    windows.registerWindow(QStringLiteral("frmHistoryData"), [&clock, folder](QWidget* owner) {
        return new HistoryDataWindow(clock, folder, owner);
    });
    windows.registerWindow(QStringLiteral("frmMonthRecord"),
                           [&clock, &messages, folder](QWidget* owner) {
                               return new MonthRecordWindow(clock, messages, folder, owner);
                           });

    // The editors tell the schedule checks about a saved plan; the checks come with the form.
    ScheduleChecks* schedules = nullptr;
    const auto registerEditor = [&](const QString& name, ScheduleFamily family) {
        windows.registerWindow(name, [&context, &schedules, family](QWidget* owner) {
            return new ScheduleEditor(family, context, schedules, owner);
        });
    };
    registerEditor(QStringLiteral("frmEverySchema"), ScheduleFamily::Weekly);
    registerEditor(QStringLiteral("frmSchemaSpecial"), ScheduleFamily::Special);

    MainForm form(context);
    // The data plot's battery chart on USB follows the main window's battery meter.
    const auto batteryMeter = [&form] { return form.panel()->battery.bar->value(); };
    windows.registerWindow(QStringLiteral("frmPaintPicture"),
                           [&clock, &state, batteryMeter](QWidget* owner) {
                               return new PaintPictureWindow(clock, state, batteryMeter, owner);
                           });
    SerialLink serial(context, form, serialPort);
    UpsLinkSet links(context, form, usbDevice, serial);
    serial.setSampler(&links.sampler());
    // A port moved in the settings window is the one the serial chain keeps open and retries; on
    // USB the link switch opens it when ComboPort asks for it.
    context.serialPortMoved = [&serial, &state](int comPort) {
        if (!state.isUsb()) serial.takeOver(comPort);
    };
    context.linkChosen = [&links] { links.linkChosen(); };
    QObject::connect(&serial, &SerialLink::usbRequested, &links.usb(),
                     &UsbLink::startConnectRetries);
    context.links = &links;
    // The shutdown road and the power alarms that hand their countdowns to it.
    ShutdownRoad road(context);
    UsbShutdownCommandSender usbSender(usbDevice, state.usb);
    SerialShutdownCommandSender serialSender(serial);
    road.setCommandSender(LinkMode::Usb, &usbSender);
    road.setCommandSender(LinkMode::Serial, &serialSender);
    PowerAlarms alarms(context, road, &form);
    alarms.attach();
    ControlCenter* controlCenter =
        installControlCenter(form, context, road, &usbDevice, &serialPort);
    schedules = installScheduleChecks(form, context, road);
    alarms.setSelfTestNotRunning([controlCenter] { controlCenter->selfTestNotRunning(); });
    QObject::connect(&instance, &SingleInstance::restoreRequested, &form, &MainForm::restoreWindow);

    // The desktop ending the session (SIGTERM), a closed terminal or a hung-up session (SIGHUP)
    // take the exit item's road.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &form);
        QObject::connect(notifier, &QSocketNotifier::activated, &form,
                         [&form] { form.exitProgram(MainForm::ExitPath::FileMenu); });
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, &MainForm::formUnload);

    form.load();
    records.open();
    records.AppendEventRow(QStringLiteral("Program Start"));
    formAtExit = &form;
    std::atexit(endOnLostDisplay);
    const int code = app.exec();
    formAtExit = nullptr;  // the window goes with main(); exit() must not reach it
    return code;
}
