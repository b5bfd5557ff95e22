#include "CoverWindow.h"
#include "LiveStatusPanel.h"
#include "MonitorFixture.h"
#include "Pictures.h"
#include "ScopedTimeZone.h"
#include "SystemTrayNotice.h"
#include "Timer.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>

#include <optional>

using namespace lumora;
using namespace lumora::test;

namespace {

QList<CoverWindow*> openCovers() {
    QList<CoverWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<CoverWindow*>(w); c && c->isVisible()) out << c;
    return out;
}

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// The lines the program writes to standard error through its logging categories while it lives.
class JournalLines {
public:
    JournalLines() {
        current_ = this;
        previous_ = qInstallMessageHandler(&JournalLines::take);
    }
    ~JournalLines() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList lines;

private:
    static void take(QtMsgType, const QMessageLogContext& context, const QString& text) {
        const QString category = QString::fromLatin1(context.category);
        if (current_ && category.startsWith("lumora.")) current_->lines << category + ": " + text;
    }
    static inline JournalLines* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// While it lives, PATH is one empty folder, or one that holds a stand-in xdg-open that writes the
// address it was given to "opened" and exits with the code given.
class OpenerOnPath {
public:
    explicit OpenerOnPath(std::optional<int> exitCode = std::nullopt) : previous_(qgetenv("PATH")) {
        if (exitCode) {
            folder.write("xdg-open",
                         QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                             .arg(folder.file("opened"))
                             .arg(*exitCode)
                             .toUtf8());
            QFile::setPermissions(folder.file("xdg-open"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", folder.path().toLocal8Bit());
    }
    ~OpenerOnPath() { qputenv("PATH", previous_); }
    // Lets a started opener end and the window hear of it.
    static void waitForOpener(QObject& form) {
        if (auto* process = form.findChild<QProcess*>()) process->waitForFinished(10'000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TempFolder folder;

private:
    QByteArray previous_;
};

}  // namespace

class MainFormTest : public MonitorFixture {};

TEST_F(MainFormTest, StartsMinimisedAndHiddenWithTheStartingDisplay) {
    setIni("Mscomm", "ComboPort", "1");
    MainForm& f = form();
    f.load();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(f.windowTitle(), "Lumora");
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.trayIcon()->toolTip(), "Lumora");
    for (const char* pic : {"PicAcNormal", "PicNormalMode", "PicBatteryOk", "PicDisconnect", "PicUpsOk"})
        EXPECT_FALSE(f.panel()->pictureNamed(pic)->isHidden()) << pic;
    for (const char* label : {"LblChangShang", "LblJiXing", "LblBattery", "LblBanBen", "LblVoltage",
                              "LblCurrent", "LblFashion"})
        EXPECT_EQ(f.panel()->labelNamed(label)->text(), "Unknown") << label;
    for (const char* item : {"MnuSelfTest", "MnuEspeTimeTest", "MnuTestLowVoltage", "MnuCancelShutDown",
                             "MnuCancelSelfTest"})
        EXPECT_FALSE(f.action(item)->isEnabled()) << item;
    EXPECT_FALSE(f.findChild<QMenu*>("MnuControl")->menuAction()->isEnabled());
    EXPECT_FALSE(f.image("selftest")->isEnabled());
    EXPECT_FALSE(f.image("cancel_t")->isEnabled());
    EXPECT_EQ(openCovers().size(), 1);
}

TEST_F(MainFormTest, EveryImageAndStatePictureHasItsPicture) {
    MainForm& f = form();
    for (const char* name : {"log", "history", "data", "event", "shut", "selftest", "cancel_t",
                             "setting", "alarm_m", "week_s", "special_s", "quit"})
        EXPECT_FALSE(f.image(name)->icon().isNull()) << name;
    for (const char* name : {"PicAcNormal", "PicAcFail", "PicNormalMode", "PicBatteryMode",
                             "PicBypass", "PicBoostBuck", "picAVR", "PicBatteryOk", "PicBatteryLow",
                             "PicConnect", "PicDisconnect", "PicUpsOk", "PicUpsBad", "PicOnLine",
                             "PicOffLine", "NApic"})
        EXPECT_FALSE(f.panel()->pictureNamed(name)->pixmap().isNull()) << name;
}

TEST_F(MainFormTest, StartUpResetsTheHandOverKeys) {
    setIni("Schema", "ShutDown", "1");  // left by an earlier run
    setIni("Schema", "Close", "1");
    setIni("Mscomm", "ComboPort", "2");
    form().load();
    EXPECT_EQ(ini("Schema", "ShutDown"), "0");
    EXPECT_EQ(ini("Schema", "Close"), "0");
}

TEST(MainFormStartUp, ComboPortChoosesTheLinkAndAFailureShowsItsText) {
    struct Case {
        const char* comboPort;
        const char* call;
        LinkMode mode;
        bool fails;
    };
    const Case cases[] = {
        {"5", "startUsb", LinkMode::Usb, false},
        {"15", "startUsb", LinkMode::Usb, false},
        {"3", "startSerial 3", LinkMode::Serial, false},
        {" 1 ", "startSerial 1", LinkMode::Serial, false},
        {"", "startUsb", LinkMode::Usb, false},  // nothing chosen yet: the first-run link
        {"7", nullptr, LinkMode::Serial, true},
    };
    for (const Case& c : cases) {
        MonitorHarness h;
        h.setIni("Mscomm", "ComboPort", c.comboPort);
        h.state.usbMode = c.mode == LinkMode::Usb ? LinkMode::Serial : LinkMode::Usb;
        h.form().load();
        EXPECT_EQ(h.state.usbMode, c.mode) << c.comboPort;
        EXPECT_EQ(h.links.calls, c.call ? QStringList{c.call} : QStringList{}) << c.comboPort;
        EXPECT_EQ(h.messages.shown().size(), c.fails ? 1 : 0) << c.comboPort;
    }
}

// A program folder where no link has been chosen yet (no settings file at all, or one without
// ComboPort) starts with the first-run values on the USB link; what the user has set stays.
TEST(MainFormStartUp, AFirstStartWritesTheFirstRunValuesAndWatchesUsb) {
    struct Case {
        const char* name;
        QByteArray file;  // empty: no settings file
        bool readOnly;
        QStringList expected;  // "Section Key=value" after the start
    };
    const QStringList firstRun = {
        "Mscomm ComboPort=5",
        "Mscomm ComboPortType=4",
        "Mscomm ComboRate=2400",
        "Mscomm ComboStop=1",
        "DataRecord HistoryZiLiao=1",
        "DataRecord HistoryTimerDelay=5",
        "AlarmMessage NormalMessage=UPS is  Normal !",
        "AlarmMessage AcInterruptlMessage=Attention!! AC  Failed",
        "AlarmMessage ShutDownCancelMessage=Shutdown Canceled",
        "AlarmMessage CutACTimeMessage=5",
        "AlarmMessage BatteryTime=10",
        "AlarmMessage BatteryEndTime=1",
        "AlarmMessage ShutTimeMessage=60",
        "AlarmMessage ShutAlarmTimeMessage=10",
        "AlarmMessage BefoShutDownTime=120",
        "AlarmMessage BefoShutDownTimeType=2",
    };
    QStringList kept = firstRun;
    kept.replace(kept.indexOf("AlarmMessage NormalMessage=UPS is  Normal !"),
                 "AlarmMessage NormalMessage=Mine");
    kept.replace(kept.indexOf("AlarmMessage BatteryTime=10"), "AlarmMessage BatteryTime=3");
    const Case cases[] = {
        {"no settings file", {}, false, firstRun},
        {"a file without a link",
         "[Mscomm]\nComboPortType=0\n[AlarmMessage]\nNormalMessage=Mine\nBatteryTime=3\n", false,
         kept},
        {"a file that cannot be written",
         "[DataRecord]\nHistoryZiLiao=1\n",
         true,
         {"Mscomm ComboPort=", "DataRecord HistoryZiLiao=1", "AlarmMessage NormalMessage="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorHarness h;
        if (!c.file.isEmpty()) h.dir.write("UpsConfigure.ini", c.file);
        if (c.readOnly) QFile::setPermissions(h.dir.ini(), QFile::ReadOwner);
        h.form().load();
        for (const QString& line : c.expected) {
            const QString section = line.section(u' ', 0, 0);
            const QString key = line.section(u' ', 1).section(u'=', 0, 0);
            EXPECT_EQ(section + " " + key + "=" + h.ini(section, key), line);
        }
        // Watched at once on USB: a USB UPS is found, or the USB link says it is missing.
        EXPECT_EQ(h.state.usbMode, LinkMode::Usb);
        EXPECT_EQ(h.links.calls, QStringList{"startUsb"});
        EXPECT_TRUE(h.messages.shown().isEmpty());
        EXPECT_TRUE(h.state.historyEnabled);
    }
    // A link the user has chosen is left alone, and so is everything else.
    MonitorHarness chosen;
    chosen.setIni("Mscomm", "ComboPort", "2");
    chosen.form().load();
    EXPECT_EQ(chosen.links.calls, QStringList{"startSerial 2"});
    EXPECT_EQ(chosen.ini("AlarmMessage", "NormalMessage"), "");
    EXPECT_EQ(chosen.ini("Mscomm", "ComboPortType"), "");
}

// A settings file too large to read: the box names it, its size and the limit, and says that the
// first-run values are used, which they are: the USB link, recording on, the first-run texts.
TEST(MainFormStartUp, ASettingsFileOverOneMegabyteIsNamedAndTheFirstRunValuesAreUsed) {
    MonitorHarness h;
    QByteArray text = "[Mscomm]\nComboPort=1\n[DataRecord]\nHistoryZiLiao=0\n";
    text += QByteArray(1572864 - text.size() - 1, ';') + "\n";
    h.dir.write("UpsConfigure.ini", text);
    h.form().load();
    ASSERT_EQ(h.messages.shown().size(), 1);
    EXPECT_EQ(h.messages.shown()[0].title, "Lumora");
    EXPECT_EQ(h.messages.shown()[0].text,
              "The settings file " + h.dir.ini() +
                  " is 1.5 MB (1572864 bytes), larger than the limit of 1 MB (1048576 bytes), so "
                  "it is not read. Lumora runs on the first-run values (the USB link, the "
                  "first-run alarm texts and timings) and cannot save settings until the file is "
                  "made smaller or removed.");
    EXPECT_EQ(h.links.calls, QStringList{"startUsb"});
    EXPECT_TRUE(h.state.historyEnabled);
    EXPECT_EQ(h.ini("AlarmMessage", "AcInterruptlMessage"), "Attention!! AC  Failed");
    EXPECT_EQ(h.dir.read("UpsConfigure.ini"), text);
}

TEST_F(MainFormTest, ALinkThatFailsToStartShowsOneMessageBox) {
    setIni("Mscomm", "ComboPort", "2");
    links.serialResult = {false, "The port /dev/ttyS1 could not be opened"};
    form().load();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].title, "Lumora");
    EXPECT_EQ(messages.shown()[0].text, "The port /dev/ttyS1 could not be opened");
}

TEST(MainFormStartUp, SaveListShowsTheClosedApplicationList) {
    struct Case { const char* saveList; int shown; };
    for (const Case& c : {Case{"1", 1}, Case{"0", 0}, Case{"", 0}, Case{"abc", 0}, Case{"2", 1}}) {
        MonitorHarness h;
        int made = 0;
        h.windows.registerWindow("frmTarnix", [&](QWidget* owner) {
            ++made;
            auto* w = new QWidget(owner);
            w->setObjectName("frmTarnix");
            return w;
        });
        h.setIni("Schema", "SaveList", c.saveList);
        h.setIni("Mscomm", "ComboPort", "1");
        h.form().load();
        EXPECT_EQ(made, c.shown) << c.saveList;
        EXPECT_FALSE(h.form().isVisible()) << c.saveList;
    }
}

TEST_F(MainFormTest, CloseBoxHidesAndTheTrayBringsTheWindowBack) {
    setIni("Mscomm", "ComboPort", "1");
    MainForm& f = form();
    f.load();
    f.action("MnuBack")->trigger();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);  // comes back as start-up left it
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(endedWith.isEmpty());
    Q_EMIT f.trayIcon()->activated(QSystemTrayIcon::Trigger);  // a single click does nothing
    EXPECT_FALSE(f.isVisible());
    Q_EMIT f.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
}

TEST(MainFormExit, ExitPathsWriteProgramEndAndCloseTheLinkInUse) {
    struct Case {
        const char* name;
        const char* comboPort;
        std::function<void(MainForm&)> exit;
        QStringList linkCalls;
        const char* apprun;
        bool programEnd;
        bool ends;
    };
    const Case cases[] = {
        {"File menu, serial", "1", [](MainForm& f) { f.action("MnuQuit")->trigger(); },
         {"closeSerialPort"}, "0", true, true},
        {"tool bar, serial", "1", [](MainForm& f) { f.image("quit")->click(); },
         {"closeSerialPort"}, "0", true, true},
        {"File menu, USB", "5", [](MainForm& f) { f.action("MnuQuit")->trigger(); },
         {"closeUsbDevice"}, "", true, true},
        {"tray menu, serial", "1", [](MainForm& f) { f.action("MnuExit")->trigger(); },
         {"closeUsbDevice"}, "", true, true},
        {"unload, serial", "1", [](MainForm& f) { f.formUnload(); }, {"stopSerialTimers"}, "",
         true, false},
        {"unload, USB", "5", [](MainForm& f) { f.formUnload(); }, {"closeUsbDevice"}, "", false,
         false},
    };
    for (const Case& c : cases) {
        MonitorHarness h;
        h.setIni("Mscomm", "ComboPort", c.comboPort);
        h.form().load();
        h.links.calls.clear();
        c.exit(h.form());
        c.exit(h.form());  // a second exit does nothing more
        EXPECT_EQ(h.links.calls, c.linkCalls) << c.name;
        EXPECT_EQ(h.ini("Mscomm", "Apprun"), c.apprun) << c.name;
        EXPECT_EQ(h.endedWith, c.ends ? QList<int>{0} : QList<int>{}) << c.name;
        EXPECT_EQ(h.events().count("Program End"), c.programEnd ? 1 : 0) << c.name;
        EXPECT_FALSE(h.form().trayIcon()->isVisible() && c.ends) << c.name;
    }
}

TEST_F(MainFormTest, ClockLabelsFollowTheWallClockWhileTheWindowIsInView) {
    clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(15, 5, 0)));
    MainForm& f = form();
    const auto shows = [&f](const QString& date, const QString& time) {
        return f.findChild<QLabel*>("lblDate")->text() == date &&
               f.findChild<QLabel*>("lblTime")->text() == time;
    };
    f.show();
    clock.advance(100);
    EXPECT_TRUE(shows("2026-03-07", "15:05:00"));
    EXPECT_EQ(f.findChild<QLabel*>("lblSunday")->text(),
              QLocale::system().dayName(6, QLocale::LongFormat));
    clock.setWallTime(QDateTime(QDate(2026, 3, 8), QTime(9, 0, 0)));  // the system clock moved
    clock.advance(1000);
    EXPECT_TRUE(shows("2026-03-08", "09:00:00"));

    // Hidden in the tray, the clock does not tick; shown again, it is right at once.
    f.hide();
    EXPECT_FALSE(f.clockTimer()->isEnabled());
    clock.setWallTime(QDateTime(QDate(2026, 3, 9), QTime(10, 0, 0, 500)));
    clock.advance(60'000);
    EXPECT_TRUE(shows("2026-03-08", "09:00:00"));
    f.restoreWindow();
    EXPECT_TRUE(shows("2026-03-09", "10:01:00"));
    EXPECT_TRUE(f.clockTimer()->isEnabled());
    clock.advance(1000);
    EXPECT_TRUE(shows("2026-03-09", "10:01:01"));
    // Minimised is still shown: a minimised window may be on the screen.
    f.setWindowState(Qt::WindowMinimized);
    clock.advance(1000);
    EXPECT_TRUE(shows("2026-03-09", "10:01:02"));
}

// The clock shows each new second within 50 ms of its start and stays put in between, across
// midnight (date and weekday too) and after the system clock is set to the middle of a second; it
// wakes once a second to do so.
TEST_F(MainFormTest, TheClockTurnsJustAfterEachSecondBeginsAndNotBetween) {
    clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(23, 59, 57, 480)));
    MainForm& f = form();
    const QLabel* date = f.findChild<QLabel*>("lblDate");
    const QLabel* day = f.findChild<QLabel*>("lblSunday");
    const QLabel* time = f.findChild<QLabel*>("lblTime");
    const auto shown = [&] { return date->text() + " " + day->text() + " " + time->text(); };
    const auto wallText = [this] {
        const QDateTime now = clock.wallNow();
        return now.toString("yyyy-MM-dd ") +
               QLocale::system().dayName(now.date().dayOfWeek(), QLocale::LongFormat) + " " +
               now.toString("HH:mm:ss");
    };
    int ticks = 0;
    QObject::connect(f.clockTimer(), &Timer::timeout, [&ticks] { ++ticks; });

    // Steps of 10 ms through `ms`: once the first 50 ms of a second have passed, the wall clock's
    // second is shown; any change comes within those 50 ms.
    const auto walk = [&](int ms) {
        for (int step = 0; step < ms; step += 10) {
            const QString before = shown();
            clock.advance(10);
            const int msec = clock.wallNow().time().msec();
            if (msec >= 50) {
                EXPECT_EQ(shown(), wallText()) << "at ." << msec;
            }
            if (shown() != before) {
                EXPECT_LT(msec, 50) << "turned to " << shown().toStdString();
            }
        }
    };

    f.show();
    EXPECT_EQ(shown(), wallText());
    walk(4000);  // through midnight into Sunday
    EXPECT_EQ(time->text(), "00:00:01");
    EXPECT_LE(ticks, 5);

    // The user sets the clock to the middle of a second: the new time shows within a second, and
    // from then on each second turns on time again.
    clock.setWallTime(QDateTime(QDate(2026, 3, 8), QTime(9, 30, 0, 700)));
    clock.advance(1000);
    EXPECT_EQ(shown(), wallText());
    ticks = 0;
    walk(3000);
    EXPECT_EQ(time->text(), "09:30:04");
    EXPECT_LE(ticks, 3);
}

TEST_F(MainFormTest, TheClockGoesFromOneToThreeWhenSummerTimeBegins) {
    ScopedTimeZone zone(ScopedTimeZone::kCentralEurope);
    clock.setWallTime(QDateTime(QDate(2026, 3, 29), QTime(1, 59, 58, 500)));
    MainForm& f = form();
    const QLabel* time = f.findChild<QLabel*>("lblTime");
    f.show();
    EXPECT_EQ(time->text(), "01:59:58");
    clock.advance(1000);
    EXPECT_EQ(time->text(), "01:59:59");
    clock.advance(1000);
    EXPECT_EQ(time->text(), "03:00:00");
    EXPECT_EQ(f.findChild<QLabel*>("lblDate")->text(), "2026-03-29");
}

TEST_F(MainFormTest, EachCoverClosesOnItsNineteenthTick) {
    setIni("Mscomm", "ComboPort", "1");
    MainForm& f = form();
    f.load();
    clock.advance(1000);
    f.action("MnuHelpAbout")->trigger();
    f.action("MnuHelpAbout")->trigger();
    EXPECT_EQ(openCovers().size(), 3);
    clock.advance(800);  // 1.8 s after start-up: the start-up cover is still there
    EXPECT_EQ(openCovers().size(), 3);
    clock.advance(100);
    EXPECT_EQ(openCovers().size(), 2);
    clock.advance(1000);
    EXPECT_EQ(openCovers().size(), 0);
}

TEST_F(MainFormTest, MenuBarOpensNewWindowsAndTheTrayReusesOne) {
    int made = 0;
    windows.registerWindow("frmEventRecord", [&](QWidget* owner) {
        ++made;
        auto* w = new QWidget(owner, Qt::Window);
        w->setObjectName("frmEventRecord");
        return w;
    });
    setIni("Mscomm", "ComboPort", "1");
    MainForm& f = form();
    f.load();
    f.action("MnuEvent")->trigger();
    f.action("MnuEvent")->trigger();
    f.image("log")->click();
    EXPECT_EQ(made, 3);
    f.action("MnuShijian")->trigger();
    f.action("MnuShijian")->trigger();
    EXPECT_EQ(made, 4);
    EXPECT_EQ(windows.openWindows("frmEventRecord").size(), 4);
    // Items of windows this build does not have cannot be used.
    EXPECT_FALSE(f.action("MnuHistoryData")->isEnabled());
    EXPECT_TRUE(f.action("MnuEvent")->isEnabled());
}

TEST_F(MainFormTest, HelpOpensTheProgramsOwnPage) {
    QFile page(dir.file("Lumora.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    // Where the desktop has no xdg-open, Qt's own opener is asked.
    OpenerOnPath noOpener;
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    form().action("MnuContent")->trigger();
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0].toLocalFile(), dir.file("Lumora.html"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A page that nothing can open, or that is not there, is named to the user.
TEST(MainFormHelp, APageThatCannotBeOpenedIsNamed) {
    for (const bool present : {true, false}) {
        MonitorHarness h;
        if (present) {
            QFile page(h.dir.file("Lumora.html"));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        }
        // The offscreen desktop of the tests has no opener at all.
        OpenerOnPath noOpener;
        JournalLines journal;
        h.form().action("MnuContent")->trigger();
        ASSERT_EQ(journal.lines.size(), 1) << present;
        EXPECT_TRUE(journal.lines[0].startsWith("lumora.app: help page not opened:"));
        EXPECT_TRUE(journal.lines[0].contains(h.dir.file("Lumora.html")));
        ASSERT_EQ(h.messages.shown().size(), 1) << present;
        EXPECT_EQ(h.messages.shown()[0].title, "Lumora");
        EXPECT_TRUE(h.messages.shown()[0].text.contains(h.dir.file("Lumora.html")))
            << h.messages.shown()[0].text.toStdString();
    }
}

// xdg-open starts, hands the page on and only then finds whether anything can show it: an opener
// that ends in failure is named to the user as well; one that succeeds shows nothing.
TEST(MainFormHelp, AnOpenerThatFindsNothingToShowThePageIsNamed) {
    for (const int exitCode : {3, 0}) {
        MonitorHarness h;
        QFile page(h.dir.file("Lumora.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.close();
        OpenerOnPath opener(exitCode);
        JournalLines journal;
        h.form().action("MnuContent")->trigger();
        // The window does not wait for the opener.
        EXPECT_TRUE(h.messages.shown().isEmpty());
        OpenerOnPath::waitForOpener(h.form());
        EXPECT_EQ(QUrl(QString::fromUtf8(opener.folder.read("opened"))).toLocalFile(),
                  h.dir.file("Lumora.html"));
        if (exitCode == 0) {
            EXPECT_TRUE(h.messages.shown().isEmpty())
                << h.messages.texts().join('\n').toStdString();
            EXPECT_TRUE(journal.lines.isEmpty()) << journal.lines.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(journal.lines.size(), 1);
        EXPECT_TRUE(journal.lines[0].startsWith("lumora.app: help page not opened:"));
        EXPECT_TRUE(journal.lines[0].contains(h.dir.file("Lumora.html")));
        EXPECT_TRUE(journal.lines[0].contains("ended with 3")) << journal.lines[0].toStdString();
        ASSERT_EQ(h.messages.shown().size(), 1);
        EXPECT_EQ(h.messages.shown()[0].title, "Lumora");
        EXPECT_TRUE(h.messages.shown()[0].text.startsWith("Lumora could not open its help page " +
                                                          h.dir.file("Lumora.html") + ":"))
            << h.messages.shown()[0].text.toStdString();
    }
}

TEST_F(MainFormTest, WithoutATrayTheWindowStaysReachableUntilATrayAppears) {
    bool tray = false;
    int asked = 0;  // each ask is a round trip to the X server
    setIni("Mscomm", "ComboPort", "1");
    MainForm& f = form();
    f.setTrayCheck([&tray, &asked] {
        ++asked;
        return tray;
    });
    f.load();
    // A panel starting with the session may bring its tray a little later.
    clock.advance(9000);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(messages.shown().isEmpty());
    {
        JournalLines journal;
        clock.advance(1000);
        EXPECT_TRUE(
            journal.lines.contains("lumora.app: no system tray: the main window stays open"))
            << journal.lines.join('\n').toStdString();
    }
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(f.trayIcon()->isVisible());
    ASSERT_EQ(messages.shown().size(), 1);
    const auto& box = messages.shown()[0];
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, "Lumora");
    EXPECT_TRUE(box.text.contains("no system tray")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("start Lumora again from the application menu"));

    // With no icon to bring it back, the close box only minimises; a second start restores.
    f.restoreWindow();
    f.close();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    f.restoreWindow();
    EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);

    // The window waits for the tray's announcement; it does not keep asking for a tray.
    asked = 0;
    clock.advance(60'000);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(f.trayIcon()->isVisible());
    tray = true;  // a panel with a tray starts and announces it
    Q_EMIT f.trayNotice()->trayAnnounced();
    EXPECT_TRUE(f.trayIcon()->isVisible());
    EXPECT_EQ(messages.shown().size(), 1);
    // From now on it is the tray monitor it always was.
    f.close();
    EXPECT_FALSE(f.isVisible());
    Q_EMIT f.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(endedWith.isEmpty());
}

TEST_F(MainFormTest, AWindowBroughtUpBeforeTheGraceEndsIsLeftAsItIs) {
    setIni("Mscomm", "ComboPort", "1");
    MainForm& f = form();
    f.setTrayCheck([] { return false; });
    f.load();
    clock.advance(3000);
    f.restoreWindow();  // a second start
    clock.advance(20'000);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(messages.shown().isEmpty());
    f.close();  // no tray icon to come back from: only minimised
    EXPECT_TRUE(f.isVisible());
}

TEST_F(MainFormTest, ATrayThatComesWithTheSessionTakesTheIconAsUsual) {
    bool tray = false;
    setIni("Mscomm", "ComboPort", "1");
    MainForm& f = form();
    f.setTrayCheck([&tray] { return tray; });
    f.load();
    clock.advance(4000);
    tray = true;
    Q_EMIT f.trayNotice()->trayAnnounced();
    EXPECT_TRUE(f.trayIcon()->isVisible());
    clock.advance(60'000);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST(MessageBoxes, AnInformationBoxDoesNotWaitForItsOk) {
    WidgetMessageBoxService boxes;
    // Returns at once: nobody clicks here.
    EXPECT_EQ(boxes.information(nullptr, "Lumora", MainForm::noTrayText()), QMessageBox::Ok);
    QMessageBox* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) shown = b;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), MainForm::noTrayText());
    EXPECT_FALSE(shown->isModal());
    delete shown;
}

TEST(Pictures, AreDrawnAtTheScreensPixelsNotScaledUp) {
    for (const char* name : {"lumora", "PicAcFail", "toolbar-quit"}) {
        const QPixmap sharp = picture(name, QSize(40, 30), 2.0);
        EXPECT_EQ(sharp.size(), QSize(80, 60)) << name;
        EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(40, 30)) << name;
        QImage drawn = sharp.toImage();
        drawn.setDevicePixelRatio(1);
        EXPECT_EQ(drawn, picture(name, QSize(80, 60), 1.0).toImage()) << name;
        const QImage scaledUp = picture(name, QSize(40, 30), 1.0).scaled(80, 60).toImage();
        EXPECT_NE(drawn, scaledUp) << name;
    }
    EXPECT_EQ(picture("lumora").devicePixelRatio(), qApp->devicePixelRatio());
    EXPECT_EQ(picture("lumora").deviceIndependentSize(), QSizeF(48, 48));
}

#include "MainFormTest.moc"
