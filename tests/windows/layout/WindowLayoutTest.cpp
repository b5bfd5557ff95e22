#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <memory>

#include "AlarmMessageWindow.h"
#include "CoverWindow.h"
#include "EventRecordWindow.h"
#include "FakeSerialPort.h"
#include "HistoryDataWindow.h"
#include "MessageBoxService.h"
#include "MonthRecordWindow.h"
#include "PaintPictureWindow.h"
#include "QtPrinters.h"
#include "ScheduleEditor.h"
#include "ScheduleFixture.h"
#include "UpsSettingsWindow.h"

namespace lumora::test {
namespace {

#ifdef LUMORA_TEXT_SIZE_CONFIG
// The text size of 125 %: the offscreen screen reports 120 dots per inch for its fonts while the
// windows keep their pixel sizes, as an X server does with Xft.dpi at 120. Set before the test
// program starts its application.
const bool kTextSize125 = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" LUMORA_TEXT_SIZE_CONFIG);
    return true;
}();
#endif

// Every caption of the window that cannot be read whole: a label whose text is wider (or, when it
// wraps, taller) than the label, or a label that runs past its parent's edge.
QStringList clippedCaptions(QWidget* window) {
    QStringList clipped;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
        const QFontMetricsF metrics(label->font(), label);
        const int m = label->margin();
        const QRectF room = QRectF(label->contentsRect()).marginsRemoved(QMarginsF(m, m, m, m));
        QSizeF needed;
        if (label->wordWrap()) {
            needed = metrics
                         .boundingRect(QRectF(0, 0, room.width(), 1e6),
                                       Qt::TextWordWrap | Qt::AlignLeft, label->text())
                         .size();
        } else {
            for (const QString& line : label->text().split('\n'))
                needed.setWidth(std::max(needed.width(), metrics.horizontalAdvance(line)));
            needed.setHeight(metrics.height() * label->text().count('\n') + metrics.ascent());
        }
        const QString what = QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text());
        if (needed.width() > room.width() + 0.5 || needed.height() > room.height() + 0.5)
            clipped << QStringLiteral("%1 needs %2x%3, has %4x%5")
                           .arg(what)
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(room.width())
                           .arg(room.height());
        QWidget* parent = label->parentWidget();
        if (parent && !parent->rect().contains(label->geometry()))
            clipped << what + QStringLiteral(" runs past the edge of ") + parent->objectName();
        // The part of the label the text takes, and no control of its own parent over it.
        QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                         needed.toSize().boundedTo(label->contentsRect().size()),
                                         label->contentsRect());
        text.translate(label->pos());
        for (QWidget* other : parent ? parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)
                                     : QList<QWidget*>{}) {
            const bool control =
                qobject_cast<QAbstractButton*>(other) || qobject_cast<QLineEdit*>(other) ||
                qobject_cast<QComboBox*>(other) || qobject_cast<QAbstractSpinBox*>(other) ||
                qobject_cast<QAbstractItemView*>(other);
            if (control && other->isVisibleTo(window) && other->geometry().intersects(text))
                clipped << what + QStringLiteral(" lies under ") + other->objectName();
        }
    }
    return clipped;
}

class WindowLayoutTest : public ScheduleFixture {
protected:
    void expectReadable(QWidget* window, const QString& what) {
        window->show();
        QCoreApplication::processEvents();
        SCOPED_TRACE(QStringLiteral("%1 with fonts at %2 dpi")
                         .arg(what)
                         .arg(window->logicalDpiY())
                         .toStdString());
        EXPECT_EQ(clippedCaptions(window), QStringList());
    }
    void open(const QString& what, QWidget* window) {
        owned_.emplace_back(window);
        expectReadable(window, what);
    }

    FakeSerialPort port{clock};
    std::vector<std::unique_ptr<QWidget>> owned_;
};

TEST_F(WindowLayoutTest, TheViewersCaptionsAreReadableWhole) {
    open("Log File", new EventRecordWindow(dir.path()));
    open("History Data", new HistoryDataWindow(clock, dir.path()));
    open("Event Data", new MonthRecordWindow(clock, messages, dir.path()));
    state.usbMode = LinkMode::Usb;
    state.usb.upsConnected = true;
    state.usb.temperatureAvailable = true;
    state.usb.inputVoltage = " 230.4";
    state.usb.outputVoltage = " 229.8";
    state.usb.loadPercent = " 100";
    state.usb.batteryLevelText = "100.0%";
    state.usb.temperatureC = "25.0";
    state.usb.temperatureF = "77.0";
    state.usb.frequency = "50.0";
    auto* plot = new PaintPictureWindow(clock, state, [] { return 100.0; });
    clock.advance(1000);  // the 160 to 280 class: the widest axis captions
    open("Data Plot", plot);
    state.usbMode = LinkMode::Serial;
    state.serial.UpsConnected = true;
    state.serial.TemperatureSupported = true;
    state.serial.status.TemperatureText = "122.0 F (50.0 C)";
    state.serial.status.SerialBatteryLevel = 100;
    state.serial.status.SerialInputVoltage = 230.4;
    clock.advance(1000);
    expectReadable(plot, "Data Plot, serial link");
}

TEST_F(WindowLayoutTest, TheSettingsWindowsCaptionsAreReadableWhole) {
    open("Alarm Message", new AlarmMessageWindow(dir.path()));
    auto* settings = new UpsSettingsWindow(context, &port);
    open("UPS Setting Configure", settings);
    for (const char* tab : {"Image3", "Image2", "Image4"}) {
        settings->findChild<QToolButton*>(tab)->click();
        expectReadable(settings, QStringLiteral("UPS Setting Configure, tab ") + tab);
    }
}

TEST_F(WindowLayoutTest, TheScheduleWindowsCaptionsAreReadableWhole) {
    open("Weekly Schedule", new ScheduleEditor(ScheduleFamily::Weekly, context, checks));
    open("Special Schedule", new ScheduleEditor(ScheduleFamily::Special, context, checks));
    setIni("AlarmMessage", "ShutTimeMessage", "60");
    weekly(3, at(30 * 60));
    timer("T_Everyday")->start();
    clock.advance(200);
    ASSERT_TRUE(warningVisible());
    expectReadable(warning(), "schedule warning");
}

TEST_F(WindowLayoutTest, TheMainWindowAndCoverAreReadableAndFitTheScreen) {
    expectReadable(&form(), "Lumora");
    EXPECT_LE(form().frameGeometry().width(), 1280);
    EXPECT_LE(form().frameGeometry().height(), 800);
    open("About", new CoverWindow(clock));
}

TEST_F(WindowLayoutTest, TheMessageBoxesAreReadableAndFitTheScreen) {
    const QString records = QStringLiteral(
        "/home/operator/.local/share/Lumora-UninterruptiblePowerSupplyMonitor/ServerRoomCabinet3/"
        "RecordsOfTheUninterruptiblePowerSupplyInTheSecondFloor/EventRecord.db");
    const struct {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    } boxes[] = {
        {QMessageBox::Warning, "Lumora", "Please connect UPS device!"},
        {QMessageBox::Warning, "Lumora",
         "The UPS at /dev/bus/usb/001/004 cannot be opened: no permission.\n"
         "Install the udev rule 60-lumora-ups.rules that comes with Lumora, then plug the UPS in "
         "again."},
        {QMessageBox::Information, "Lumora",
         QStringLiteral("Records cannot be written to %1: %2\nMonitoring and the shutdown go on.")
             .arg(records, "database or disk is full Unable to fetch row")},
        {QMessageBox::Information, "Lumora",
         "The computer could not be powered off: Interactive authentication required.\n\n"
         "Save your work and shut the computer down now."},
        {QMessageBox::Information, "Lumora",
         "Lumora found no system tray on this desktop, so its window stays open in place of the "
         "tray icon; closing the window only minimises it. To bring the window back, start Lumora "
         "again from the application menu: the running monitor shows its window. Monitoring goes "
         "on all the time. The tray icon is added when a tray appears."},
        {QMessageBox::Warning, "Lumora",
         "Lumora could not open its help page /usr/share/lumora/Lumora.html: this desktop has no "
         "program to show it. Open the file in a web browser, or install xdg-utils and a web "
         "browser."},
        {QMessageBox::NoIcon, "Lumora",
         "Message no Integrity,Please inpuit Message!\n"
         "Set Interval to: a number from 1 to 86400 Seconds"},
        {QMessageBox::Warning, "System information ", "Please choice current port"},
        {QMessageBox::Critical, "Lumora", "The schedule could not be saved to UpsConfigure.ini."},
    };
    // The real boxes, owned by no window (the monitor's own notes), by the main window and by a
    // small window of its own (a viewer's note).
    WidgetMessageBoxService service;
    auto* month = new MonthRecordWindow(clock, messages, dir.path());
    owned_.emplace_back(month);
    month->show();
    for (QWidget* owner : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&form()),
                           static_cast<QWidget*>(month)}) {
        for (const auto& b : boxes) {
            service.show(owner, b.icon, b.title, b.text, QMessageBox::Ok);
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMessageBox*>(w)) box = found;
            ASSERT_NE(box, nullptr) << b.text.toStdString();
            const std::unique_ptr<QMessageBox> shown(box);
            expectReadable(box, QStringLiteral("message box \"%1\"").arg(b.text));
            // Never wider or taller than the screen it is on, whatever the owner.
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_LE(box->frameGeometry().width(), screen.width()) << b.text.toStdString();
            EXPECT_LE(box->frameGeometry().height(), screen.height()) << b.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace lumora::test
