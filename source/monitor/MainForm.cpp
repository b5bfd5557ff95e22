#include "MainForm.h"

#include "Clock.h"
#include "ClockLabel.h"
#include "ComboPort.h"
#include "CoverWindow.h"
#include "Diagnostics.h"
#include "FirstRunSettings.h"
#include "IniFile.h"
#include "HistorySampler.h"
#include "LiveStatusPanel.h"
#include "MessageBoxService.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "Pictures.h"
#include "RecordStores.h"
#include "SystemTrayNotice.h"
#include "TextForms.h"
#include "Timer.h"
#include "UpsLinks.h"
#include "WindowRegistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

const QString kCaption = QStringLiteral("Lumora");

// At the start of a session the panel with the tray often comes up after the programs of the
// autostart: only when there is still no tray after the grace time does the window show itself.
constexpr qint64 kTrayGraceMs = 10'000;

// Before anything reads the settings: a file too large to read is named to the user, and a first
// start (no link chosen yet, no settings file at all included) gets the first-run values, so that
// an installed monitor watches the UPS from its first start.
void prepareSettingsFile(MonitorContext& ctx) {
    const QString ini = ctx.iniPath();
    const qint64 size = QFileInfo(ini).size();
    if (size > kMaxIniBytes) {
        qCWarning(lcIni).noquote() << ini << "is too large to read:" << size << "bytes";
        ctx.messages.show(
            nullptr, QMessageBox::Warning, kCaption,
            QStringLiteral(
                "The settings file %1 is %2 MB (%3 bytes), larger than the limit of 1 MB "
                "(%4 bytes), so it is not read. Lumora runs on the first-run values "
                "(the USB link, the first-run alarm texts and timings) and cannot save "
                "settings until the file is made smaller or removed.")
                .arg(QDir::toNativeSeparators(ini),
                     QString::number(double(size) / kMaxIniBytes, 'f', 1))
                .arg(size)
                .arg(kMaxIniBytes),
            QMessageBox::Ok);
        return;
    }
    if (ReadIni(ini, "Mscomm", "ComboPort", "").isEmpty()) writeFirstRunSettings(ini);
}

constexpr qint64 kSecondMs = 1000;
// The clock's tick aims this far past the start of a second: the monotonic clock that times the
// tick and the wall clock it shows count whole milliseconds from different points, so a tick
// aimed at the boundary itself could come a hair before it and show the second that has ended.
constexpr qint64 kPastTheSecondMs = 1;

// Items that open a window, with the window they open.
struct WindowItem {
    const char* item;
    const char* window;
};
const WindowItem kMenuBarItems[] = {
    {"MnuUpsOption", "frmEnviroment2"},   {"MnuUpsAlarm", "frmAlarmInformation"},
    {"MnuWeekPlan", "frmEverySchema"},    {"MnuExpPlan", "frmSchemaSpecial"},
    {"MnuEvent", "frmEventRecord"},       {"MnuHistoryData", "frmHistoryData"},
    {"MnuDataPicture", "frmPaintPicture"}, {"MnuMonthHistory", "frmMonthRecord"},
    {"MnuTarnix", "frmTarnix"},
};
const WindowItem kTrayItems[] = {
    {"MnuHuanjing", "frmEnviroment2"}, {"MnuJinggao", "frmAlarmInformation"},
    {"MnuJihua", "frmEverySchema"},    {"MnuTeshu", "frmSchemaSpecial"},
    {"MnuShijian", "frmEventRecord"},  {"MnuHistory", "frmHistoryData"},
    {"MnuPaint", "frmPaintPicture"},   {"MnuMonth", "frmMonthRecord"},
};
const WindowItem kImages[] = {
    {"log", "frmEventRecord"},       {"history", "frmHistoryData"},
    {"data", "frmPaintPicture"},     {"event", "frmMonthRecord"},
    {"setting", "frmEnviroment2"},   {"alarm_m", "frmAlarmInformation"},
    {"week_s", "frmEverySchema"},    {"special_s", "frmSchemaSpecial"},
};

}  // namespace

MainForm::MainForm(MonitorContext& context) : ctx_(context) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(picture(QStringLiteral("lumora"))));
    // Fixed single border with a minimise box and no maximise box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    buildMenus();

    contents_ = new QWidget(this);
    auto* outer = new QHBoxLayout(contents_);
    outer->setContentsMargins(0, 0, 0, 0);
    buildToolBars(contents_);
    // On a screen too small for the whole window (a small screen drawn at a large scale) the
    // panels scroll under the menu bar and the status line, which stay in view.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("Contents"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(contents_);
    setCentralWidget(scroll);

    // The clock labels draw themselves, and only themselves, when they turn.
    lblDate_ = new ClockLabel(this);
    lblDate_->setObjectName(QStringLiteral("lblDate"));
    lblSunday_ = new ClockLabel(this);
    lblSunday_->setObjectName(QStringLiteral("lblSunday"));
    lblTime_ = new ClockLabel(this);
    lblTime_->setObjectName(QStringLiteral("lblTime"));
    for (QLabel* label : {lblDate_, lblSunday_, lblTime_}) statusBar()->addPermanentWidget(label);
    fitClockLabels();

    // The clock runs while the window is in view (followVisibility), re-armed by each tick for
    // the start of the next second.
    dateTimer_ = new Timer(ctx_.clock, kSecondMs, this);
    dateTimer_->setObjectName(QStringLiteral("T_date"));
    connect(dateTimer_, &Timer::timeout, this, &MainForm::tickClock);
    showTime();

    tray_ = new QSystemTrayIcon(QIcon(picture(QStringLiteral("lumora"))), this);
    tray_->setObjectName(QStringLiteral("TrayIcon"));
    tray_->setToolTip(kCaption);
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) restoreWindow();
    });

    // A start without a tray learns of one from the tray's own announcement, whenever it comes.
    trayNotice_ = new SystemTrayNotice(this);
    connect(trayNotice_, &SystemTrayNotice::trayAnnounced, this, &MainForm::lookForTray);
    trayWatch_ = new Timer(ctx_.clock, kTrayGraceMs, this);
    trayWatch_->setObjectName(QStringLiteral("TrayWatch"));
    connect(trayWatch_, &Timer::timeout, this, &MainForm::trayGraceOver);

    connectWindowItems();
    fitToScreen();
}

MainForm::~MainForm() = default;

QAction* MainForm::addItem(QMenu* menu, const QString& name, const QString& caption,
                           const QKeySequence& shortcut) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
}

void MainForm::buildMenus() {
    QMenuBar* bar = menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MnuDangAn"));
    addItem(file, "MnuUpsOption", "UPS  &Setting Configure", QKeySequence("Ctrl+S"));
    addItem(file, "MnuUpsAlarm", "UPS &Alarm Message Configure", QKeySequence("Ctrl+A"));
    file->addSeparator()->setObjectName(QStringLiteral("MnuSp0"));
    QAction* quit = addItem(file, "MnuQuit", "&Exit Lumora System", QKeySequence("Ctrl+X"));
    connect(quit, &QAction::triggered, this, [this] { exitProgram(ExitPath::FileMenu); });

    QMenu* plan = bar->addMenu(QStringLiteral("&Schedule"));
    plan->setObjectName(QStringLiteral("MnuPlan"));
    addItem(plan, "MnuWeekPlan", "&Weekly Schedule", QKeySequence("Ctrl+W"));
    addItem(plan, "MnuExpPlan", "&Special Schedule", QKeySequence("Ctrl+P"));

    QMenu* data = bar->addMenu(QStringLiteral("&Data Analysis"));
    data->setObjectName(QStringLiteral("MnuData"));
    addItem(data, "MnuEvent", "&Log File", QKeySequence("Ctrl+L"));
    addItem(data, "MnuHistoryData", "&History Data Record", QKeySequence("Ctrl+H"));
    addItem(data, "MnuDataPicture", "&Data Plot", QKeySequence("Ctrl+D"));
    addItem(data, "MnuMonthHistory", "&Event Data Record", QKeySequence("Ctrl+E"));
    addItem(data, "MnuTarnix", "&Closed Application", QKeySequence("Ctrl+I"));

    QMenu* control = bar->addMenu(QStringLiteral("&Control Center"));
    control->setObjectName(QStringLiteral("MnuControl"));
    addItem(control, "MnuShutSystem", "&ShutDown System", QKeySequence("Ctrl+R"));
    addItem(control, "MnuCancelShutDown", "&Cancel Shutdown System", QKeySequence("Ctrl+C"));
    addItem(control, "MnuSelfTest", "UPS &Selftest 10 Seconds", QKeySequence("Ctrl+F"));
    addItem(control, "MnuTestLowVoltage", "UPS Selftest Till &Battery Low", QKeySequence("Ctrl+B"));
    addItem(control, "MnuEspeTimeTest", "Special &Time Selftest", QKeySequence("Ctrl+T"));
    control->addSeparator()->setObjectName(QStringLiteral("MnuSp2"));
    addItem(control, "MnuCancelSelfTest", "Cancel Selftest");

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MnuHelp"));
    QAction* content = addItem(help, "MnuContent", "&Content");
    connect(content, &QAction::triggered, this, &MainForm::openHelp);
    help->addSeparator()->setObjectName(QStringLiteral("MnuSp1"));
    QAction* about = addItem(help, "MnuHelpAbout", "&About Lumora");
    connect(about, &QAction::triggered, this, &MainForm::showAbout);

    // The tray's pop-up menu: part of the menu definition, never shown in the bar.
    trayMenu_ = new QMenu(QStringLiteral("&Tray"), this);
    trayMenu_->setObjectName(QStringLiteral("MnuTray"));
    addItem(trayMenu_, "MnuHuanjing", "UPS  &Setting Configure");
    addItem(trayMenu_, "MnuJinggao", "UPS &Alarm Message Configure");
    trayMenu_->addSeparator()->setObjectName(QStringLiteral("Sepra1"));
    addItem(trayMenu_, "MnuJihua", "&Weekly Schedule");
    addItem(trayMenu_, "MnuTeshu", "&Special Schedule");
    trayMenu_->addSeparator()->setObjectName(QStringLiteral("Separ2"));
    addItem(trayMenu_, "MnuShijian", "&Log File");
    addItem(trayMenu_, "MnuHistory", "&History Data Record");
    addItem(trayMenu_, "MnuPaint", "&Data Plot");
    addItem(trayMenu_, "MnuMonth", "&Event Data Record");
    trayMenu_->addSeparator()->setObjectName(QStringLiteral("Separ3"));
    QAction* back = addItem(trayMenu_, "MnuBack", "&Return Main Windows");
    // Shows the window in the state it has: after start-up that is minimised.
    connect(back, &QAction::triggered, this, [this] { show(); });
    QAction* exit = addItem(trayMenu_, "MnuExit", "&Exit Lumora System");
    connect(exit, &QAction::triggered, this, [this] { exitProgram(ExitPath::TrayMenu); });
}

QToolButton* MainForm::addImage(QWidget* strip, const QString& name, const QString& caption) {
    auto* b = new QToolButton(strip);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(QIcon(picture(QStringLiteral("toolbar-") + name)));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    strip->layout()->addWidget(b);
    return b;
}

void MainForm::buildToolBars(QWidget* central) {
    const QString stripStyle = QStringLiteral("background-color: rgb(224, 224, 224);");

    auto* side = new QWidget(central);
    side->setObjectName(QStringLiteral("Picture2"));
    side->setStyleSheet(stripStyle);
    auto* sideLayout = new QVBoxLayout(side);
    auto* product = new QLabel(side);
    product->setObjectName(QStringLiteral("Image1"));
    product->setPixmap(picture(QStringLiteral("lumora"), QSize(48, 48)));
    product->setAlignment(Qt::AlignCenter);
    sideLayout->addWidget(product);
    addImage(side, "setting", "UPS  Setting ");
    addImage(side, "alarm_m", "Alarm Message");
    addImage(side, "week_s", "Weekly Schedule");
    addImage(side, "special_s", "Special Schedule");
    QToolButton* quit = addImage(side, "quit", "Exit System");
    connect(quit, &QToolButton::clicked, this, [this] { exitProgram(ExitPath::FileMenu); });
    sideLayout->addStretch();

    auto* right = new QWidget(central);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QWidget(right);
    top->setObjectName(QStringLiteral("Picture1"));
    top->setStyleSheet(stripStyle);
    auto* topLayout = new QHBoxLayout(top);
    addImage(top, "log", "Log File");
    addImage(top, "history", "History Data ");
    addImage(top, "data", "Data Plot");
    addImage(top, "event", "Event Data ");
    addImage(top, "shut", "ShutDown ");
    addImage(top, "selftest", "Selftest 10s");
    addImage(top, "cancel_t", "Cancel Test");
    topLayout->addStretch();
    rightLayout->addWidget(top);

    panel_ = new LiveStatusPanel(right);
    rightLayout->addWidget(panel_, 1);

    central->layout()->addWidget(side);
    central->layout()->addWidget(right);
}

void MainForm::connectWindowItems() {
    for (const WindowItem& w : kMenuBarItems) {
        const QString window = QString::fromLatin1(w.window);
        connect(action(QString::fromLatin1(w.item)), &QAction::triggered, this,
                [this, window] { ctx_.windows.openNew(window, this); });
    }
    for (const WindowItem& w : kTrayItems) {
        const QString window = QString::fromLatin1(w.window);
        connect(action(QString::fromLatin1(w.item)), &QAction::triggered, this,
                [this, window] { ctx_.windows.showShared(window); });
    }
    for (const WindowItem& w : kImages) {
        const QString window = QString::fromLatin1(w.window);
        connect(image(QString::fromLatin1(w.item)), &QToolButton::clicked, this,
                [this, window] { ctx_.windows.openNew(window, this); });
    }
}

QAction* MainForm::action(const QString& name) const { return child<QAction>(name); }

QToolButton* MainForm::image(const QString& name) const { return child<QToolButton>(name); }

void MainForm::showStartingDisplay() {
    for (const char* name :
         {"PicAcNormal", "PicNormalMode", "PicBatteryOk", "PicDisconnect", "PicUpsOk"})
        panel_->pictureNamed(QString::fromLatin1(name))->setVisible(true);
    if (QMenu* control = findChild<QMenu*>(QStringLiteral("MnuControl")))
        control->menuAction()->setEnabled(false);
    image("cancel_t")->setEnabled(false);
    image("selftest")->setEnabled(false);
    for (const char* name : {"MnuSelfTest", "MnuEspeTimeTest", "MnuTestLowVoltage"})
        action(QString::fromLatin1(name))->setEnabled(false);
    for (const char* name : {"LblChangShang", "LblJiXing", "LblBattery", "LblBanBen", "LblVoltage",
                             "LblCurrent", "LblFashion"})
        panel_->labelNamed(QString::fromLatin1(name))->setText(QStringLiteral("Unknown"));
}

void MainForm::load() {
    setWindowState(Qt::WindowMinimized);
    hide();

    auto* cover = new CoverWindow(ctx_.clock);
    cover->show();

    if (trayAvailable())
        tray_->show();
    else
        trayWatch_->start();

    fitToScreen();
    placeOnScreen(true);

    showStartingDisplay();
    // Window items whose window this build does not have stay visible but cannot be used.
    for (const WindowItem& w : kMenuBarItems)
        action(QString::fromLatin1(w.item))->setEnabled(ctx_.windows.has(QString::fromLatin1(w.window)));
    for (const WindowItem& w : kTrayItems)
        action(QString::fromLatin1(w.item))->setEnabled(ctx_.windows.has(QString::fromLatin1(w.window)));
    for (const WindowItem& w : kImages)
        image(QString::fromLatin1(w.item))->setEnabled(ctx_.windows.has(QString::fromLatin1(w.window)));

    const QString ini = ctx_.iniPath();
    prepareSettingsFile(ctx_);
    ctx_.state.historyEnabled = historyEnabledFromIni(ReadIni(ini, "DataRecord", "HistoryZiLiao", ""));

    action("MnuCancelShutDown")->setEnabled(false);
    action("MnuCancelSelfTest")->setEnabled(false);

    if (numericValue(ReadIni(ini, "Schema", "SaveList", "")) != 0)
        ctx_.windows.showShared(QStringLiteral("frmTarnix"));

    WriteIni(ini, "Schema", "Close", "0");
    // A "1" left by an earlier run must never be taken for the report of a new closer.
    WriteIni(ini, "Schema", "ShutDown", "0");

    QString comboPort = ReadIni(ini, "Mscomm", "ComboPort", "");
    // A first start whose settings could not be written still watches the UPS, on the first-run
    // link.
    if (comboPort.isEmpty()) comboPort = firstRunValue("Mscomm", "ComboPort").value_or(QString());
    const ComboPortChoice port = classifyComboPort(comboPort);
    LinkStartResult started;
    if (port.kind == ComboPortChoice::Usb) {
        ctx_.state.usbMode = LinkMode::Usb;
        started = ctx_.links ? ctx_.links->startUsb() : LinkStartResult{false, "No USB link"};
    } else {
        ctx_.state.usbMode = LinkMode::Serial;
        if (port.kind != ComboPortChoice::Serial)
            started = {false, QStringLiteral("Invalid port number")};
        else
            started = ctx_.links ? ctx_.links->startSerial(port.comPort)
                                 : LinkStartResult{false, "No serial link"};
    }
    if (!started.ok)
        ctx_.messages.show(nullptr, QMessageBox::Critical, kCaption, started.error, QMessageBox::Ok);
}

void MainForm::exitProgram(ExitPath path) {
    endProgram(path, true);
}

void MainForm::endOnLostDisplay() {
    // The tray icon went with the display; anything that asked the display layer for it now
    // would work on a connection that is gone, in a process that is already being ended.
    endProgram(ExitPath::FileMenu, false);
}

void MainForm::endProgram(ExitPath path, bool displayAlive) {
    if (ended_) return;
    ended_ = true;
    ctx_.records.AppendEventRow(QStringLiteral("Program End"));
    const bool usb = ctx_.state.isUsb();
    if (ctx_.links) {
        if (path == ExitPath::TrayMenu || usb) ctx_.links->closeUsbDevice();
        if (path == ExitPath::FileMenu && !usb) ctx_.links->closeSerialPort();
    }
    if (displayAlive) tray_->hide();
    if (path == ExitPath::FileMenu && !usb) WriteIni(ctx_.iniPath(), "Mscomm", "Apprun", "0");
    if (ctx_.endProgram) ctx_.endProgram(0);
}

void MainForm::formUnload() {
    if (ended_) return;
    ended_ = true;
    if (ctx_.state.isUsb()) {
        if (ctx_.links) ctx_.links->closeUsbDevice();
        return;
    }
    ctx_.records.AppendEventRow(QStringLiteral("Program End"));
    if (ctx_.links) ctx_.links->stopSerialTimers();
}

void MainForm::fitToScreen() {
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn) return;
    const QSize content = contents_->sizeHint().expandedTo(contents_->minimumSizeHint());
    const QSize whole(
        std::max({content.width(), menuBar()->sizeHint().width(), statusBar()->sizeHint().width()}),
        menuBar()->sizeHint().height() + content.height() + statusBar()->sizeHint().height());
    setFixedSize(whole.boundedTo(shownOn->availableGeometry().marginsRemoved(frameRoom()).size()));
}

QMargins MainForm::frameRoom() const {
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    if (frame != inner)
        return {inner.left() - frame.left(), inner.top() - frame.top(),
                frame.right() - inner.right(), frame.bottom() - inner.bottom()};
    // Not known before the window manager has framed the window: a usual border and title bar.
    return {4, 32, 4, 4};
}

void MainForm::placeOnScreen(bool centred) {
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn) return;
    const QRect screenRoom = shownOn->availableGeometry();
    // move() places the frame's corner; the frame is as large as the window and its room.
    const QSize frame = size().grownBy(frameRoom());
    QPoint corner = centred ? screenRoom.center() - QPoint(frame.width() / 2, frame.height() / 2)
                            : frameGeometry().topLeft();
    corner.setX(std::clamp(corner.x(), screenRoom.left(),
                           std::max(screenRoom.left(), screenRoom.right() + 1 - frame.width())));
    corner.setY(std::clamp(corner.y(), screenRoom.top(),
                           std::max(screenRoom.top(), screenRoom.bottom() + 1 - frame.height())));
    move(corner);
}

void MainForm::restoreWindow() {
    fitToScreen();
    placeOnScreen(false);
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void MainForm::closeEvent(QCloseEvent* event) {
    // The close box, Alt+F4 and the system menu only hide the window; monitoring goes on. With
    // no tray icon to bring it back, the window only goes down to the task bar.
    event->ignore();
    if (tray_->isVisible())
        hide();
    else
        setWindowState(windowState() | Qt::WindowMinimized);
}

bool MainForm::trayAvailable() const {
    return trayCheck_ ? trayCheck_() : QSystemTrayIcon::isSystemTrayAvailable();
}

QString MainForm::noTrayText() {
    return QStringLiteral(
        "Lumora found no system tray on this desktop, so its window stays open in "
        "place of the tray icon; closing the window only minimises it. To bring the window back, "
        "start Lumora again from the application menu: the running monitor shows its window. "
        "Monitoring goes on all the time. The tray icon is added when a tray appears.");
}

void MainForm::startWithoutTray() {
    // Hidden with no tray icon, the monitor could not be reached at all.
    qCWarning(lcApp) << "no system tray: the main window stays open";
    // A user who has already brought the window up (a second start) knows the way to it; the
    // window is left as it is and no note takes the focus from it.
    if (isVisible()) return;
    showMinimized();
    // Owned by no window: a box that belongs to a minimised window would be minimised with it.
    ctx_.messages.information(nullptr, kCaption, noTrayText());
}

void MainForm::trayGraceOver() {
    trayWatch_->stop();
    if (ended_) return;
    // A tray that came without a word (none should) is taken all the same.
    if (trayAvailable())
        lookForTray();
    else
        startWithoutTray();
}

void MainForm::lookForTray() {
    if (ended_ || tray_->isVisible() || !trayAvailable()) return;
    trayWatch_->stop();
    qCInfo(lcApp) << "a system tray appeared: the tray icon is added";
    tray_->show();
}

void MainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    followVisibility();
}

void MainForm::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    followVisibility();
}

void MainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange && lblTime_) fitClockLabels();
}

void MainForm::followVisibility() {
    // Minimised is not hidden: without a window manager, or with one that does not say so, a
    // minimised window may still be on the screen.
    const bool inView = isVisible();
    if (inView == dateTimer_->isEnabled()) return;
    if (inView)
        tickClock();
    else
        dateTimer_->stop();
}

void MainForm::tickClock() {
    const Clock::WallFields shown = showTime();
    // The labels show whole seconds, so one tick a second is enough, provided it comes just
    // after each second begins. The next tick is aimed at the next second of the wall clock
    // each time: a plain one-second period would keep whatever offset it started with, and
    // keep it after the system clock is set.
    const qint64 untilNextSecond = kSecondMs - shown.time.msec() + kPastTheSecondMs;
    dateTimer_->stop();
    dateTimer_->setInterval(untilNextSecond);
    dateTimer_->start();
}

Clock::WallFields MainForm::showTime() {
    const Clock::WallFields now = ctx_.clock.wallFields();
    // The date and weekday are written when the day turns (or the system clock moved to
    // another day), the time every second.
    if (now.date != shownDate_) {
        shownDate_ = now.date;
        lblDate_->setText(dateDigits(shownDate_));
        lblSunday_->setText(QLocale::system().dayName(shownDate_.dayOfWeek(), QLocale::LongFormat));
    }
    lblTime_->showText(timeDigits(now.time));
    return now;
}

void MainForm::fitClockLabels() {
    // Each clock label keeps one size, wide enough for any text it shows. A label whose size may
    // change asks the status bar to lay itself out again, and the bar then draws all of itself
    // each second rather than the one label that turned.
    const QFontMetrics metrics = lblTime_->fontMetrics();
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest)) widest = d;
    const auto digits = [widest](const char* pattern) {
        return QString::fromLatin1(pattern).replace(u'9', widest);
    };
    QStringList days;
    for (int day = 1; day <= 7; ++day) days << QLocale::system().dayName(day, QLocale::LongFormat);
    const QList<QPair<QLabel*, QStringList>> labels = {
        {lblDate_, {digits("9999-99-99")}},
        {lblSunday_, days},
        {lblTime_, {digits("99:99:99")}},
    };
    for (const auto& [label, texts] : labels) {
        const QString kept = label->text();
        QSize size;
        for (const QString& text : texts) {
            label->setText(text);
            size = size.expandedTo(label->sizeHint());
        }
        label->setText(kept);
        label->setFixedSize(size);
    }
}

void MainForm::showAbout() {
    auto* cover = new CoverWindow(ctx_.clock, this);
    cover->show();
}

namespace {

QString noOpenerText(const QString& page) {
    return QStringLiteral(
               "Lumora could not open its help page %1: this desktop has no program "
               "to show it. Open the file in a web browser, or install xdg-utils "
               "and a web browser.")
        .arg(page);
}

}  // namespace

void MainForm::openHelp() {
    const QString page = ctx_.file(QStringLiteral("Lumora.html"));
    if (!QFileInfo::exists(page)) {
        helpNotOpened(page, QStringLiteral(
                                "The help page %1 is missing. Install Lumora again to get it back.")
                                .arg(page));
        return;
    }
    const QUrl url = QUrl::fromLocalFile(page);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url)) helpNotOpened(page, noOpenerText(page));
        return;
    }
    // xdg-open hands the page on and only then learns whether anything can show it; it says so
    // by its exit code alone. Started here and watched, a desktop with no browser is told to the
    // user instead of ending in silence. The window keeps running while the opener works.
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this,
            [this, process, page](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status == QProcess::NormalExit && code == 0) return;
                helpNotOpened(page, noOpenerText(page),
                              QStringLiteral("%1 ended with %2").arg(process->program()).arg(code));
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, page](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart) return;  // the others also end in finished
                process->deleteLater();
                helpNotOpened(page, noOpenerText(page),
                              process->program() + QStringLiteral(" did not start"));
            });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

void MainForm::helpNotOpened(const QString& page, const QString& text, const QString& why) {
    if (why.isEmpty())
        qCWarning(lcApp) << "help page not opened:" << page;
    else
        qCWarning(lcApp).nospace() << "help page not opened: " << page << ": " << why;
    ctx_.messages.show(this, QMessageBox::Warning, kCaption, text, QMessageBox::Ok);
}

}  // namespace lumora
