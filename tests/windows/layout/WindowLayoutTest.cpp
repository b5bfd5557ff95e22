/*
 * Opens the program's windows on an offscreen screen, fills them with wide texts and measures
 * whether the user could read them. Four check functions each walk the children of a window and
 * return a list of complaints, and an empty list means the window passed. expectReadable shows a
 * window, lets Qt lay it out and compares the four lists with empty ones, so a failure prints the
 * texts at fault with their sizes. The tests write settings, records and link state first, then
 * build the window and measure it. The checks skip what is hidden, so a window with tabs or
 * changing content has to be measured again in each state.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QToolButton>
#include <memory>

#include "AlarmMessageWindow.h"
#include "CoverWindow.h"
#include "EventRecordWindow.h"
#include "FakeSerialPort.h"
#include "HistoryDataWindow.h"
#include "IniFile.h"
#include "LiveStatusPanel.h"
#include "MessageBoxService.h"
#include "MonthRecordWindow.h"
#include "PaintPictureWindow.h"
#include "Pictures.h"
#include "QtPrinters.h"
#include "ScheduleEditor.h"
#include "ScheduleFixture.h"
#include "SelfTestState.h"
#include "TarnixStore.h"
#include "TarnixWindow.h"
#include "TimedTestPrompt.h"
#include "UpsSettingsWindow.h"

namespace lumora::test {
namespace {

// The screen of the variant (see CMakeLists.txt): 1280 x 800, with fonts at 96 or 120 dots per
// inch, drawn 1.25 or 2 times as large. Set before the test program starts its application.
const bool kScreen = [] {
    // Qt reads this variable when the application object is built, so it has to be set while the
    // globals are initialised, before main. LUMORA_SCREEN_CONFIG must be a string literal, because
    // it is joined to the text before it at compile time.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" LUMORA_SCREEN_CONFIG);
#ifdef LUMORA_SCALE_FACTOR
    // A variant without a scale factor leaves the variable as the environment has it.
    qputenv("QT_SCALE_FACTOR", LUMORA_SCALE_FACTOR);
#endif
    // The value itself carries nothing: the constant exists so that its initialiser runs.
    return true;
}();

// A small gap that keeps two captions apart as two words.
constexpr int kGap = 8;

// Falls back to the class name, so that a complaint about a widget without an object name still
// says what kind of widget it is.
QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// The size a label's text needs: its widest line, or its lines wrapped at the label's width.
QSizeF textSize(const QLabel* label, const QRectF& room) {
    // The label is passed as the paint device, so a font set in points is measured at the label's
    // own dots per inch and not at a default.
    const QFontMetricsF metrics(label->font(), label);
    // The height of 1e6 stands for no limit: only the width makes the text wrap, and the height
    // that comes back is what the wrapped lines take.
    if (label->wordWrap())
        return metrics
            .boundingRect(QRectF(0, 0, room.width(), 1e6), Qt::TextWordWrap | Qt::AlignLeft,
                          label->text())
            .size();
    // A new QSizeF is -1 by -1, so the first line, even an empty one, replaces the width.
    QSizeF needed;
    for (const QString& line : label->text().split('\n'))
        needed.setWidth(std::max(needed.width(), metrics.horizontalAdvance(line)));
    // The last line counts only down to its baseline, the lines before it in full. With a height
    // of 15 and an ascent of 12, a text of two lines needs 15 + 12 = 27.
    needed.setHeight(metrics.height() * label->text().count('\n') + metrics.ascent());
    return needed;
}

// Where the text of a label stands, in its parent.
QRect textRect(const QLabel* label) {
    // QLabel keeps its margin apart from the contents margins, so contentsRect() still includes it
    // and it has to be taken off by hand.
    const int m = label->margin();
    const QRectF room = QRectF(label->contentsRect()).marginsRemoved(QMarginsF(m, m, m, m));
    // The size is cut to the label first, so a text too long for its label is not reported as
    // covering its neighbours too. A text 40 wide, aligned right in contents 100 wide, starts at
    // 60.
    const QRect text =
        QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                            textSize(label, room).toSize().boundedTo(label->contentsRect().size()),
                            label->contentsRect());
    // Moved into the parent's coordinates, the same ones that geometry() of the label's siblings
    // uses, so the two can be compared directly.
    return text.translated(label->pos());
}

// Every caption of the window that cannot be read whole: a label whose text is wider (or, when it
// wraps, taller) than the label, or a label that runs past its parent's edge.
QStringList clippedCaptions(QWidget* window) {
    QStringList clipped;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the window did. Labels on a tab page
        // that is not in front are passed over here and need a call of their own once their page
        // is shown.
        if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
        const int m = label->margin();
        const QRectF room = QRectF(label->contentsRect()).marginsRemoved(QMarginsF(m, m, m, m));
        const QSizeF needed = textSize(label, room);
        const QString what = QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text());
        // Font metrics are fractions while widgets have whole sizes, so half a pixel is forgiven:
        // 80.4 passes in a room of 80, 80.6 does not.
        if (needed.width() > room.width() + 0.5 || needed.height() > room.height() + 0.5)
            clipped << QStringLiteral("%1 needs %2x%3, has %4x%5")
                           .arg(what)
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(room.width())
                           .arg(room.height());
        QWidget* parent = label->parentWidget();
        // The whole label counts here, not just its text: a label that sticks out is reported even
        // when its text would still be in view.
        if (parent && !parent->rect().contains(label->geometry()))
            clipped << what + QStringLiteral(" runs past the edge of ") + parent->objectName();
        // The part of the label the text takes, and no control of its own parent over it.
        const QRect text = textRect(label);
        // Only direct children share the label's coordinates. A label without a parent has no
        // siblings and gets an empty list.
        for (QWidget* other : parent ? parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)
                                     : QList<QWidget*>{}) {
            // Frames, plain widgets and other labels may share the label's space without a
            // complaint. Stacking order is not looked at: a control that meets the text counts as
            // covering it.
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

// Every column name and every cell of the rows in view that a table shows cut: a header text
// wider than its section, a value wider than its column.
QStringList clippedTableTexts(QWidget* window) {
    QStringList clipped;
    for (QTableView* table : window->findChildren<QTableView*>()) {
        const QAbstractItemModel* model = table->model();
        if (!table->isVisibleTo(window) || !model) continue;
        const QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (table->isColumnHidden(c)) continue;
            const QString name = model->headerData(c, Qt::Horizontal).toString();
            // The size hint of a section includes the space the style puts around the name, so a
            // column exactly as wide as the bare text is reported.
            if (header->isVisibleTo(window) && header->sectionSize(c) < header->sectionSizeHint(c))
                clipped << QStringLiteral("%1: column name \"%2\" needs %3, has %4")
                               .arg(nameOf(table), name)
                               .arg(header->sectionSizeHint(c))
                               .arg(header->sectionSize(c));
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex index = model->index(r, c);
                const QRect cell = table->visualRect(index);
                // visualRect is in viewport coordinates and is not cut at the viewport's edge, so
                // a cell half scrolled out of view is still judged by its full width.
                if (!cell.intersects(table->viewport()->rect())) continue;  // not in view
                // The hint comes from the delegate that paints the cell, so it covers the cell's
                // own font and text margins.
                const int needed = table->sizeHintForIndex(index).width();
                if (needed > cell.width())
                    clipped << QStringLiteral("%1: \"%2\" in column \"%3\" needs %4, has %5")
                                   .arg(nameOf(table), index.data().toString(), name)
                                   .arg(needed)
                                   .arg(cell.width());
            }
        }
    }
    return clipped;
}

// A button as the user sees it: its picture (or its frame) and the caption that reads as its
// name, a label under it or its own text.
struct ButtonFace {
    QAbstractButton* button = nullptr;
    QRect area;     // the button and its caption, in the parent
    QRect caption;  // the caption's text; empty when there is none
    // Tells crowdedButtons whether the top of the caption is that of real text. For a button's own
    // text it is only the top of the button.
    bool captionIsLabel = false;
    QString captionText;
};

// Pairs each visible button with the label that reads as its caption. The pairing goes by position
// alone, because nothing in the widgets ties a label to a button.
QList<ButtonFace> buttonFaces(QWidget* window) {
    QList<ButtonFace> faces;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->isWindow()) continue;
        ButtonFace face{button, button->geometry(), {}, false, button->text()};
        const QRect b = button->geometry();
        for (QLabel* label :
             button->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
            const QRect text = textRect(label);
            // The text must start between 4 px above and 12 px below the button's last row, with
            // its centre within the button's width. For a button at (100, 50) of 32 x 32, bottom()
            // is 81 and right() is 131: the text top may be 77 to 93, its centre 100 to 131. If
            // several labels fit, the last one found wins.
            if (text.top() >= b.bottom() - 4 && text.top() <= b.bottom() + 12 &&
                text.center().x() >= b.left() && text.center().x() <= b.right()) {
                face.caption = text;
                face.captionIsLabel = true;
                face.captionText = label->text();
            }
        }
        // Without a label the button's own text is taken as centred and as tall as the button.
        // With the centre at 140 and a text 60 wide, it starts at 110.
        if (!face.captionIsLabel && !button->text().isEmpty()) {
            const int width = button->fontMetrics().horizontalAdvance(button->text());
            face.caption = QRect(b.center().x() - width / 2, b.top(), width, b.height());
        }
        // Uniting with an empty default QRect gives back the other one, so a button without a
        // caption keeps its own geometry as its area.
        face.area = b | face.caption;
        faces << face;
    }
    return faces;
}

// Buttons side by side that the user cannot tell apart: one over the other, captions that run
// together (closer than a small gap) or captions of one row that do not stand on one line.
QStringList crowdedButtons(QWidget* window) {
    QStringList crowded;
    const QList<ButtonFace> faces = buttonFaces(window);
    for (qsizetype i = 0; i < faces.size(); ++i) {
        // Starting at i + 1 looks at each pair once and does not compare a button with itself.
        for (qsizetype j = i + 1; j < faces.size(); ++j) {
            const ButtonFace& a = faces[i];
            const ButtonFace& b = faces[j];
            // Rectangles in different parents have different origins, so comparing them would mean
            // nothing.
            if (a.button->parentWidget() != b.button->parentWidget()) continue;
            const QString pair =
                QStringLiteral("%1 and %2").arg(nameOf(a.button), nameOf(b.button));
            if (a.area.intersects(b.area)) {
                crowded << pair + QStringLiteral(" lie over each other");
                // A pair that overlaps is reported once; its caption distances would add nothing.
                continue;
            }
            const QRect& pa = a.button->geometry();
            const QRect& pb = b.button->geometry();
            // Side by side means that the two buttons share at least one pixel row. Buttons
            // stacked one above the other may have captions at the same x.
            const bool sideBySide = pa.top() <= pb.bottom() && pb.top() <= pa.bottom();
            if (!sideBySide || a.caption.isEmpty() || b.caption.isEmpty()) continue;
            // QRect::right() is the last pixel inside, hence the - 1. A caption at 10, 40 wide,
            // ends at 49; with the next one starting at 56 the gap is 56 - 49 - 1 = 6, under kGap,
            // and is reported. Pairs that overlap have left the loop by now, so the gap is not
            // negative.
            const int gap = std::max(a.caption.left(), b.caption.left()) -
                            std::min(a.caption.right(), b.caption.right()) - 1;
            if (gap < kGap) crowded << pair + QStringLiteral(": captions %1 px apart").arg(gap);
            // Only two label captions can be compared this way, since the caption of a button's
            // own text has the top of the button. One pixel of difference is allowed for rounding.
            if (a.captionIsLabel && b.captionIsLabel &&
                std::abs(a.caption.top() - b.caption.top()) > 1)
                crowded << pair + QStringLiteral(": captions out of line, at %1 and %2")
                                      .arg(a.caption.top())
                                      .arg(b.caption.top());
        }
    }
    return crowded;
}

// Combo boxes whose current text is wider than the box shows.
QStringList clippedComboTexts(QWidget* window) {
    QStringList clipped;
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        // Only the chosen entry is measured, not the others in the list. A test that cares about a
        // long entry has to make it the current one.
        if (!combo->isVisibleTo(window) || combo->currentText().isEmpty()) continue;
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText());
        int room = 0;
        if (QLineEdit* edit = combo->lineEdit()) {
            const QMargins margins = edit->textMargins();
            // A line edit keeps two pixels free at each end of its text.
            room = edit->contentsRect().width() - margins.left() - margins.right() - 4;
        } else {
            // A box that cannot be edited has no line edit to ask, so the style is asked where it
            // would put the text. Its answer depends on the widget's rectangle, the frame and the
            // editable flag, so these are filled in first.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = false;
            option.frame = combo->hasFrame();
            option.currentText = combo->currentText();
            room = combo->style()
                       ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                        combo)
                       .width() -
                   2;
        }
        if (needed > room)
            clipped << QStringLiteral("%1 \"%2\" needs %3, has %4")
                           .arg(nameOf(combo), combo->currentText())
                           .arg(needed)
                           .arg(room);
    }
    return clipped;
}

// Adds window ownership and the readability checks to the schedule fixture, whose clock, settings,
// records and link state the windows run on.
class WindowLayoutTest : public ScheduleFixture {
protected:
    // Can be called again for a window already open, after its content or tab has changed. The
    // checks are EXPECTs, so one failing does not hide the results of the others.
    void expectReadable(QWidget* window, const QString& what) {
        window->show();
        // Handles the pending show and layout events. Without this, sizes could be read before the
        // layouts have set them.
        QCoreApplication::processEvents();
        SCOPED_TRACE(QStringLiteral("%1 with fonts at %2 dpi, drawn at %3 times")
                         .arg(what)
                         .arg(window->logicalDpiY())
                         .arg(window->devicePixelRatioF())
                         .toStdString());
        EXPECT_EQ(clippedCaptions(window), QStringList());
        EXPECT_EQ(clippedTableTexts(window), QStringList());
        EXPECT_EQ(crowdedButtons(window), QStringList());
        EXPECT_EQ(clippedComboTexts(window), QStringList());
    }
    // For windows a test creates with new: owned_ deletes them at the end. A window that is
    // already owned must go to expectReadable instead, or it would be deleted twice.
    void open(const QString& what, QWidget* window) {
        owned_.emplace_back(window);
        expectReadable(window, what);
    }
    // Shown without the checks of expectReadable.
    void show(QWidget* window) {
        owned_.emplace_back(window);
        window->show();
        QCoreApplication::processEvents();
    }

    FakeSerialPort port{clock};
    SelfTestState selfTest_;
    // Declared last, so it is destroyed first: the windows go while port, selfTest_ and the base
    // fixture, which they hold by pointer or reference, are still alive.
    std::vector<std::unique_ptr<QWidget>> owned_;
};

TEST_F(WindowLayoutTest, TheViewersCaptionsAndColumnsAreReadableWhole) {
    // Rows with the widest values each column gets, and rows with the shortest.
    const struct {
        HistoryValues values;
        QString status;
    } samples[] = {
        {{" 230.4V", " 229.8V", " 100%", "100.0%", " 122.0 F(50.0 C)", "50.0Hz"}, ""},
        {{"288.0", "288.0", "100", "100.0", "122.0 F (50.0 C)", "60.0"},
         "Schedule Setting Time Up Warning"},
        {{"0", "0", "0", "0", "N/A", "0"}, "Ups Selftest till battery low"},
        {HistoryValues::notAvailable(), "UPS is Disconnect!"},
    };
    for (const auto& sample : samples) {
        ASSERT_TRUE(
            records.WriteHistoryRow(sample.values, sample.status, HistoryPlacement::ThroughRing));
        // Moves the wall time on by more than a minute, so that no two sample rows fall in the
        // same minute.
        clock.setWallTime(clock.wallNow().addSecs(61));
    }
    for (const char* counter : {"AC Fail", "Battery Low", "Schedule Down"})
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(records.AddMonthRecord(counter));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(records.AppendEventRow("AC FAILED!"));

    open("Log File", new EventRecordWindow(dir.path()));
    open("History Data", new HistoryDataWindow(clock, dir.path()));
    open("Event Data", new MonthRecordWindow(clock, messages, dir.path()));
    // The link state is filled in before the clock runs, so that the plot's next tick finds the
    // new values.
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
    // The same window after the change to the serial link. open() took ownership of it above, so
    // only the check is repeated.
    expectReadable(plot, "Data Plot, serial link");
}

TEST_F(WindowLayoutTest, TheClosedApplicationListIsReadableWhole) {
    {
        // The inner block ends the store's life before the window opens on the same directory.
        TarnixStore store(dir.file("TarnixRecord.db"));
        ASSERT_TRUE(store.add({"2025-12-31", "23:59:58", "Untitled Document 1 - gedit",
                               dir.file("Save/Save1234567.txt")}));
        // A title far longer than the first one, so the column has to hold both.
        ASSERT_TRUE(store.add({"2026-01-05", "08:07:06",
                               "Quarterly report of the second floor.odt - LibreOffice Writer",
                               dir.file("Save/Save7654321.odt")}));
    }
    setIni("Schema", "TarnixFlag", "0");
    auto* list = new TarnixWindow(clock, dir.path());
    open("Tarnix", list);
    clock.advance(100);  // the first tick reads the table again
    expectReadable(list, "Tarnix, after its first tick");
}

TEST_F(WindowLayoutTest, TheSettingsWindowsCaptionsAreReadableWhole) {
    open("Alarm Message", new AlarmMessageWindow(dir.path()));
    // COM1 on a USB serial adapter, under its stable name.
    setIni("Mscomm", "ComboPortType", "0");
    // Set before the window is built, so that the long device name is there when it reads its
    // settings. clippedComboTexts then has a text that really tests the width of the box.
    setIni("Mscomm", "ComDevice1",
           "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");
    auto* settings = new UpsSettingsWindow(context, &port);
    open("UPS Setting Configure", settings);
    // Each click brings another page to the front, and only what is visible gets measured. The
    // names must match the object names of the window's tool buttons, because the result of
    // findChild is used directly.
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
    // The warning was raised by the schedule and not created here, so it is checked without going
    // into owned_.
    expectReadable(warning(), "schedule warning");
}

// The picture a button shows.
QImage shownPicture(const QAbstractButton* button) {
    // Turned into a QImage because QImage compares pixel by pixel with ==, which QPixmap does not
    // offer.
    return button->icon().pixmap(button->iconSize()).toImage();
}

TEST_F(WindowLayoutTest, EveryOkPictureIsTheOkButtonNotTheUpsOkLamp) {
    auto* viewer = new EventRecordWindow(dir.path());
    show(viewer);
    setIni("AlarmMessage", "ShutTimeMessage", "60");
    weekly(3, at(30 * 60));
    timer("T_Everyday")->start();
    clock.advance(200);
    ASSERT_TRUE(warningVisible());
    // The schedule warning is left out of this list, because show() below takes ownership of every
    // window in it.
    const QList<QPair<QString, QWidget*>> windows = {
        {"Weekly Schedule", new ScheduleEditor(ScheduleFamily::Weekly, context, checks)},
        {"Special Schedule", new ScheduleEditor(ScheduleFamily::Special, context, checks)},
        {"Alarm Message", new AlarmMessageWindow(dir.path())},
        {"UPS Setting Configure", new UpsSettingsWindow(context, &port)},
        {"timed self-test", new TimedTestPrompt(selfTest_, messages, [] {}, nullptr)},
    };
    for (const auto& [what, window] : windows) show(window);

    // Finds the button by its caption, whether that is a label under it or its own text, and must
    // match "O K" with the blank. It relies on buttonFaces, which skips hidden buttons, so the
    // window has to be shown first.
    const auto okButton = [](QWidget* window) -> QAbstractButton* {
        for (const ButtonFace& face : buttonFaces(window))
            if (face.captionText == QLatin1String("O K")) return face.button;
        return nullptr;
    };
    QAbstractButton* reference = okButton(viewer);
    ASSERT_NE(reference, nullptr);
    const QImage ok = shownPicture(reference);
    const QImage lamp = QIcon(picture(QStringLiteral("PicUpsOk"))).pixmap(QSize(32, 32)).toImage();
    // Guards the test itself: if the reference button showed the lamp, the other buttons could
    // match it and still be wrong.
    ASSERT_FALSE(ok == lamp);
    for (const auto& [what, window] :
         QList<QPair<QString, QWidget*>>{{"schedule warning", warning()}} + windows) {
        SCOPED_TRACE(what.toStdString());
        QAbstractButton* button = okButton(window);
        ASSERT_NE(button, nullptr);
        // EXPECT lets the loop go on to the other windows, and the trace above names the one that
        // differs.
        EXPECT_TRUE(shownPicture(button) == ok) << "not the picture of the other O K buttons";
    }
}

TEST_F(WindowLayoutTest, TheMainWindowItsMenusAndTheCoverStayOnTheScreen) {
    MainForm& main = form();
    main.load();
    // The widest texts a UPS puts into the panels, the temperature panel shown.
    LiveStatusPanel* panel = main.panel();
    const QList<QPair<const char*, const char*>> texts = {
        {"LblChangShang", "WORLDWIDE POWER"},
        {"LblJiXing", "MW-3000VAW"},
        {"LblBanBen", "VER04.10WM"},
        {"LblFashion", "OFF LINE"},
        {"LblVoltage", "230.0 V"},
        {"LblCurrent", "13.0 Amp"},
        {"LblBattery", "96.0 V"},
        {"InputLabel", " 300.0 V"},
        {"OutputLabel", " 288.0 V"},
        {"LoadLabel", " 100 %"},
        {"BatteryLabel", " 100 %"},
        {"TemperatureLabel", "122.0 F(50.0 C)"},
        {"FrequencyLabel", "60.0 Hz"},
    };
    // Written straight into the labels, so the widths are tested without a UPS having to report
    // such values.
    for (const auto& [name, text] : texts) panel->labelNamed(name)->setText(text);
    panel->temperature.frame->show();
    panel->naPicture->hide();
    main.restoreWindow();
    // In English, Wednesday is the longest weekday name and September the longest month name. The
    // time is set before the clock advances, so that the next tick works with it.
    clock.setWallTime(QDateTime(QDate(2026, 9, 30), QTime(23, 59, 58)));  // a Wednesday
    clock.advance(1000);
    expectReadable(&main, "Lumora");

    const QRect screen = main.screen()->availableGeometry();
    SCOPED_TRACE(
        QStringLiteral("screen %1x%2").arg(screen.width()).arg(screen.height()).toStdString());
    // Turns a child's own corner into screen coordinates. A top-level window is checked by
    // frameGeometry() instead, which is already in screen coordinates and includes the title bar
    // and borders.
    const auto onScreen = [&screen](const QWidget* w) {
        return screen.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    };
    EXPECT_TRUE(screen.contains(main.frameGeometry()))
        << main.frameGeometry().x() << "," << main.frameGeometry().y() << " "
        << main.frameGeometry().width() << "x" << main.frameGeometry().height();
    EXPECT_TRUE(onScreen(main.menuBar()));
    EXPECT_TRUE(onScreen(main.statusBar()));
    // Every menu of the bar as the user opens it, and the tray's menu where a tray stands.
    for (QAction* item : main.menuBar()->actions()) {
        QMenu* menu = item->menu();
        if (!menu || !item->isVisible()) continue;
        item->setEnabled(true);  // "&Control Center" opens while a UPS answers
        // Making the action active opens its menu as a popup without blocking, so the test can go
        // on to measure it.
        main.menuBar()->setActiveAction(item);
        QCoreApplication::processEvents();
        EXPECT_TRUE(menu->isVisible()) << menu->objectName().toStdString();
        EXPECT_TRUE(onScreen(menu)) << menu->objectName().toStdString();
        // Closed before the next one is opened, so that each menu is placed on its own.
        menu->hide();
    }
    QMenu* tray = main.findChild<QMenu*>(QStringLiteral("MnuTray"));
    // At these corners a menu cannot simply open down and to the right. With an area of 1280 x 800
    // starting at 0,0, a menu opened at (1279, 799) has to be moved up and left to pass.
    for (const QPoint& corner : {screen.topRight(), screen.bottomRight(), screen.bottomLeft()}) {
        tray->popup(corner);
        QCoreApplication::processEvents();
        EXPECT_TRUE(onScreen(tray));
        tray->hide();
    }

    auto* cover = new CoverWindow(clock);
    open("About", cover);
    EXPECT_TRUE(screen.contains(cover->frameGeometry()));
}

TEST_F(WindowLayoutTest, TheMessageBoxesAreReadableAndFitTheScreen) {
    // A long path without a single blank, so word wrap has little to work with. The name hides the
    // fixture's own records in this test.
    const QString records = QStringLiteral(
        "/home/operator/.local/share/Lumora-UninterruptiblePowerSupplyMonitor/ServerRoomCabinet3/"
        "RecordsOfTheUninterruptiblePowerSupplyInTheSecondFloor/EventRecord.db");
    const struct {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    } boxes[] = {
        {QMessageBox::Warning, "Lumora",
         "Please connect UPS device!\n\nFor a UPS on a serial port, choose its port under File, "
         "\"UPS  Setting Configure\" (Ctrl+S)."},
        {QMessageBox::Warning, "Lumora",
         "The settings file /home/operator/.local/lib/lumora/UpsConfigure.ini is 1.2 MB "
         "(1258291 bytes), larger than the limit of 1 MB (1048576 bytes), so it is not read. "
         "Lumora runs on the first-run values (the USB link, the first-run alarm texts and "
         "timings) and cannot save settings until the file is made smaller or removed."},
        {QMessageBox::Warning, "Lumora",
         "The UPS at /dev/bus/usb/001/004 cannot be opened: no permission.\n"
         "Install the udev rule 60-lumora-ups.rules that comes with Lumora, then plug the UPS in "
         "again."},
        {QMessageBox::Information, "Lumora",
         QStringLiteral("Records cannot be written to %1: %2\nMonitoring and the shutdown go on.")
             .arg(records, "database or disk is full Unable to fetch row")},
        {QMessageBox::Information, "Lumora",
         "The computer could not be powered off: Interactive authentication required.\n\n"
         "The UPS will cut the power in about 118 seconds. Save your work and shut the "
         "computer down now."},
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
    // The casts give the list one element type; a bare nullptr beside two different window classes
    // would not compile. Three owners and ten texts make 30 boxes.
    for (QWidget* owner : {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&form()),
                           static_cast<QWidget*>(month)}) {
        for (const auto& b : boxes) {
            service.show(owner, b.icon, b.title, b.text, QMessageBox::Ok);
            QMessageBox* box = nullptr;
            // The service hands back no pointer here, so the box is looked for among the top-level
            // windows. This finds the right one only while no other message box exists.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<QMessageBox*>(w)) box = found;
            ASSERT_NE(box, nullptr) << b.text.toStdString();
            // Deletes the box at the end of each pass, so that the next search cannot find it
            // again. Deleting it also takes it out of its owner's children.
            const std::unique_ptr<QMessageBox> shown(box);
            expectReadable(box, QStringLiteral("message box \"%1\"").arg(b.text));
            // Never wider or taller than the screen it is on, whatever the owner.
            const QRect screen = box->screen()->availableGeometry();
            // Only the size is compared, not the position: a box no larger than the screen can be
            // moved into view, a larger one cannot.
            EXPECT_LE(box->frameGeometry().width(), screen.width()) << b.text.toStdString();
            EXPECT_LE(box->frameGeometry().height(), screen.height()) << b.text.toStdString();
        }
    }
}

}  // namespace
}  // namespace lumora::test
