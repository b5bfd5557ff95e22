/*
 * Builds an editor for seven message texts kept in one section of UpsConfigure.ini, all driven by
 * one table that supplies the captions, boxes, keys and two sets of built-in texts. The
 * constructor lays out the controls, connects the three pictures and finally loads; loading first
 * fills gaps in the file and then copies the file into the boxes. Typed text stays in the boxes
 * until save() writes it, while writeDefaults() goes straight to the file and reloads. Boxes and
 * table rows are matched by index alone, so both must keep the same order.
 */
#include "AlarmMessageWindow.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>
#include <algorithm>

#include "IniFile.h"
#include "PictureButton.h"
#include "ViewerLook.h"

namespace lumora {

namespace {

const QString kSection = QStringLiteral("AlarmMessage");
// Counted in QString characters; left() returns a shorter text unchanged.
constexpr qsizetype kLongestText = 253;

struct MessageRow {
    const char* label;
    const char* box;
    // The name under which the value is stored. If a key is altered here, load() finds nothing
    // under the new name and writes firstRun, and the text already in the file is no longer shown.
    const char* key;
    // Used by load() for an empty key, whereas byDefault is what the Default picture writes. They
    // differ in one row: "AC Restored" starts as "AC Recovered" but is reset to "AC Fail
    // Recovered".
    const char* firstRun;
    const char* byDefault;
    // Measured from the top of the frame, not of the window.
    int topTwips;
};

// The double blanks are part of the texts the alarm windows show.
constexpr MessageRow kRows[] = {
    {"Normal Message", "TextNormal", "NormalMessage", "UPS is  Normal !", "UPS is  Normal !", 240},
    {"AC Fail Warning", "TextAcInterrupt", "AcInterruptlMessage", "Attention!! AC  Failed",
     "Attention!! AC  Failed", 745},
    {"AC Restored", "TextAcNormal", "AcNormalMessage", "AC Recovered", "AC Fail Recovered", 1210},
    {"Low Battery Warning", "TextBatteryLow", "BatteryLowMessage", "Attention!! UPS Battery Low",
     "Attention!! UPS Battery Low", 1675},
    {"Low Battery Restored", "TextBatteryNormal", "BatteryNormalMessage",
     "UPS Battery Low Recovered", "UPS Battery Low Recovered", 2160},
    {"ShutDown Warning", "TextShutDown", "ShutDownMessage", "System Shutdown", "System Shutdown",
     2640},
    {"Cancel ShutDown", "TextShutDownCancel", "ShutDownCancelMessage", "Shutdown Canceled",
     "Shutdown Canceled", 3120},
};

}  // namespace

AlarmMessageWindow::AlarmMessageWindow(const QString& programFolder, QWidget* parent)
    : QWidget(parent), ini_(programFolder + QStringLiteral("/UpsConfigure.ini")) {
    setObjectName(QStringLiteral("frmAlarmInformation"));
    // 8010 by 5805 twips become 534 by 387 pixels; this is a starting size, which the fitting
    // further down may enlarge.
    setSettingsWindowLook(this, QStringLiteral("Alarm Message"), 8010, 5805);

    addIconStrip(this, 5805);
    addStrip(this, QStringLiteral("Picture2"), 960, 0, 6975, 975);

    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twipsToPixels(960), twipsToPixels(1080), twipsToPixels(6975),
                       twipsToPixels(3495));
    QFont boxFont(QStringLiteral("Arial"), 10);
    // The boxes stand right of the widest row caption at the user's text size.
    int captionWidth = twipsToPixels(1900);
    // The search starts at 126 pixels (1900 twips), so short captions do not narrow the column;
    // each measured caption gets 6 spare pixels.
    for (const MessageRow& row : kRows)
        captionWidth = std::max(
            captionWidth,
            QFontMetrics(frame->font(), frame).horizontalAdvance(QString::fromLatin1(row.label)) +
                6);
    // With the smallest caption column this is 16 + 126 + 8 = 150 pixels; a column of 160 pixels
    // moves the boxes to 184.
    const int boxLeft = std::max(twipsToPixels(2160), twipsToPixels(240) + captionWidth + 8);
    for (const MessageRow& row : kRows) {
        auto* label = new QLabel(QString::fromLatin1(row.label), frame);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(twipsToPixels(240), twipsToPixels(row.topTwips), captionWidth, 22);
        auto* box = new QLineEdit(frame);
        box->setObjectName(QString::fromLatin1(row.box));
        box->setFont(boxFont);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Text, QColor(0, 0, 255));
        box->setPalette(pal);
        box->setGeometry(boxLeft, twipsToPixels(row.topTwips), twipsToPixels(4935), 22);
        // Stands in only until load() at the end of the constructor puts the file's text here.
        box->setText(QString::fromLatin1(row.byDefault));
        // Appended in table order, because load() and save() use the same index for boxes_ and
        // kRows.
        boxes_ << box;
    }

    // The positions given to the three buttons are provisional: arrangeInRow() moves them once all
    // captions can be measured together.
    const PictureButton ok = addPictureButton(
        this, QStringLiteral("Image5"), QStringLiteral("Label1"), QStringLiteral("O K"),
        QStringLiteral("button-ok"), twipsToPixels(5520), twipsToPixels(4920));
    const PictureButton cancel = addPictureButton(
        this, QStringLiteral("Image6"), QStringLiteral("Label2"), QStringLiteral("Cancel"),
        QStringLiteral("toolbar-cancel_t"), twipsToPixels(6390), twipsToPixels(4920));
    const PictureButton byDefault = addPictureButton(
        this, QStringLiteral("Image7"), QStringLiteral("Label3"), QStringLiteral("Default"),
        QStringLiteral("toolbar-alarm_m"), twipsToPixels(7200), twipsToPixels(4800), 48);
    // The frame has to reach its final size first, since the right end of the button row is taken
    // from its edge.
    viewer::growToFitControls(frame);
    // The row ends 8 pixels inside the window or the frame, whichever reaches further right. The
    // pictures stand on 328 + 36 = 364, so the larger Default picture rises above its neighbours
    // instead of hanging below them.
    arrangeInRow({ok, cancel, byDefault}, std::max(width(), frame->geometry().right() + 1) - 8,
                 twipsToPixels(4920) + ok.picture->height());
    // Runs after the buttons have moved so that it sees their final places; the strips follow last
    // because they copy the window's resulting size.
    viewer::growToFitControls(this);
    stretchStrips(this);
    connect(ok.picture, &QToolButton::clicked, this, &AlarmMessageWindow::save);
    connect(cancel.picture, &QToolButton::clicked, this, &QWidget::close);
    connect(byDefault.picture, &QToolButton::clicked, this, &AlarmMessageWindow::writeDefaults);

    load();
}

void AlarmMessageWindow::load() {
    // A key is given its first-run value only where the file holds none, one key at a time: a
    // text or a shutdown lead the user chose is never put back by merely opening the editor.
    const auto fillIfEmpty = [this](const QString& key, const QString& firstRun) {
        // An empty value counts the same as a missing key, so a box saved blank gets its first-run
        // text again at the next load.
        if (ReadIni(ini_, kSection, key).isEmpty()) WriteIni(ini_, kSection, key, firstRun);
    };
    for (const MessageRow& row : kRows)
        fillIfEmpty(QString::fromLatin1(row.key), QString::fromLatin1(row.firstRun));
    // This value has no box here: save() and writeDefaults() leave it alone, and only an empty
    // entry is filled.
    fillIfEmpty(QStringLiteral("BefoShutDownTime"), QStringLiteral("120"));
    // Read back after the filling, so a fresh file shows its first-run texts and not blanks.
    for (qsizetype i = 0; i < boxes_.size(); ++i)
        boxes_[i]->setText(ReadIni(ini_, kSection, QString::fromLatin1(kRows[i].key)));
}

void AlarmMessageWindow::save() {
    // Every reader gets at most 253 characters of a value; a longer text is cut here, where the
    // user saves it, rather than differently by each reader.
    for (qsizetype i = 0; i < boxes_.size(); ++i)
        WriteIni(ini_, kSection, QString::fromLatin1(kRows[i].key),
                 boxes_[i]->text().left(kLongestText));
    close();
}

// Takes effect in the file at once, so Cancel does not undo it. The reload then replaces whatever
// was typed in the boxes but not saved.
void AlarmMessageWindow::writeDefaults() {
    for (const MessageRow& row : kRows)
        WriteIni(ini_, kSection, QString::fromLatin1(row.key), QString::fromLatin1(row.byDefault));
    load();
}

}  // namespace lumora
