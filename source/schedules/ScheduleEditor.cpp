/*
 * Builds, fills and saves one window for either schedule family; family_ picks the labels, the
 * pickers and the ini keys. The constructor runs build(), which creates the controls and keeps
 * their pointers in rows_, and then load(), which sets them from the ini file. After that the
 * controls alone hold the user's edits, and nothing reaches the file until save() reads them back.
 * save() first marks each restart that lacks its shutdown, then writes the slot keys and last the
 * summary flags. Only a save without a refusal or a failed write tells checks_ and closes the
 * window.
 */
#include "ScheduleEditor.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTimeEdit>
#include <QToolButton>
#include <algorithm>

#include "Clock.h"
#include "IniFile.h"
#include "MessageBoxService.h"
#include "MonitorContext.h"
#include "Pictures.h"
#include "ScheduleChecks.h"

namespace lumora {

using namespace ScheduleStore;

const QString ScheduleEditor::kCouldNotSaveText =
    QStringLiteral("The schedule could not be saved to UpsConfigure.ini.");

namespace {
const QString kTitle = QStringLiteral("Lumora");
const QColor kBackground(0xE0, 0xE0, 0xE0);
const QColor kStripe(0xC0, 0xC0, 0xFF);
// Slot k is kDays[k - 1], so the order has to follow the Monday 1 to Sunday 7 numbering of
// weekdaySlot(). Wednesday is slot 3, stored under keys such as SchemaEveryShutTime3; a changed
// order would show times beside the wrong day.
const char* const kDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                             "Friday", "Saturday", "Sunday"};
// Row tops in pixels.
constexpr int kFirstRowTop = 56;
constexpr int kRowStep = 32;

QLabel* plainLabel(QWidget* parent, const QString& name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->adjustSize();
    return label;
}
}  // namespace

ScheduleEditor::ScheduleEditor(ScheduleFamily family, MonitorContext& context,
                               ScheduleChecks* checks, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint),
      family_(family),
      ctx_(context),
      checks_(checks) {
    // Qt deletes the editor after an accepted close, so it has to be created with new, and its
    // pointer must not be kept past Cancel or a successful save().
    setAttribute(Qt::WA_DeleteOnClose);
    // build() has to come first: load() works through the control pointers that it puts in rows_.
    build();
    load();
}

QString ScheduleEditor::slotName(int k) const {
    return family_ == ScheduleFamily::Weekly ? QString::fromLatin1(kDays[k - 1])
                                             : QStringLiteral("EventData%1").arg(k);
}

// Creates one box with its pickers, all owned by the editor, and returns the pointers. A
// datePicker of 0 means no date: a.date stays null and the time picker stands at left + 24 instead
// of left + 124.
ScheduleEditor::Action ScheduleEditor::makeAction(int boxNumber, int datePicker, int timePicker,
                                                  int left, int top) {
    Action a;
    a.box = new QCheckBox(this);
    a.box->setObjectName(QStringLiteral("Check%1").arg(boxNumber));
    a.box->setGeometry(left, top, 20, 20);
    int x = left + 24;
    if (datePicker) {
        a.date = new QDateEdit(this);
        a.date->setObjectName(QStringLiteral("DTPicker%1").arg(datePicker));
        a.date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        a.date->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
        a.date->setDate(QDate(2002, 5, 6));
        a.date->setGeometry(x, top, 96, 22);
        x += 100;
    }
    a.time = new QTimeEdit(this);
    a.time->setObjectName(QStringLiteral("DTPicker%1").arg(timePicker));
    a.time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    a.time->setTime(QTime(0, 0, 0));
    a.time->setGeometry(x, top, 90, 22);
    // The check-box rule: a box switches its own pickers.
    connect(a.box, &QCheckBox::toggled, this, [a](bool on) {
        // The lambda holds its own copy of the pointers, since a is gone once makeAction()
        // returns; the copy has to be taken after the pickers exist.
        if (a.date) a.date->setEnabled(on);
        a.time->setEnabled(on);
    });
    return a;
}

void ScheduleEditor::build() {
    const bool weekly = family_ == ScheduleFamily::Weekly;
    setObjectName(weekly ? QStringLiteral("frmEverySchema") : QStringLiteral("frmSchemaSpecial"));
    setWindowTitle(weekly ? QStringLiteral("Weekly Schedule") : QStringLiteral("Special Schedule"));
    // Every column stands clear of the captions before it at the user's text size, and the
    // buttons below the last row.
    int nameWidth = 0;
    for (int k = 1; k <= kScheduleSlots; ++k)
        nameWidth = std::max(nameWidth, fontMetrics().horizontalAdvance(slotName(k)));
    // Box and gap take 24 pixels, a date picker with its gap 100 and the time picker 90: 114
    // weekly, 214 special. The figures must match the geometry in makeAction().
    const int actionWidth = 24 + (weekly ? 0 : 100) + 90;
    const int headingWidth =
        fontMetrics().horizontalAdvance(QStringLiteral("OS and UPS ShutDown")) + 12;
    const int shutLeft = std::max(weekly ? 152 : 144, 80 + nameWidth + 12);
    // The restart column clears the shutdown controls and the shutdown heading, whichever reaches
    // further. In the special editor with shutLeft at 144 the controls need 144 + 214 + 16 = 374,
    // so the minimum of 376 holds unless headingWidth exceeds 232.
    const int restartLeft =
        std::max({weekly ? 336 : 376, shutLeft + actionWidth + 16, shutLeft + headingWidth});
    const int lastRowBottom = kFirstRowTop + (kScheduleSlots - 1) * kRowStep + 22;
    const int width = std::max(weekly ? 492 : 597, restartLeft + actionWidth + 16);
    // The last row ends at 56 + 6 * 32 + 22 = 270, so the height comes to 354 and the buttons, at
    // height - 72, start at 282, 12 pixels below the row.
    const int height = std::max(weekly ? 345 : 334, lastRowBottom + 12 + 72);
    resize(width, height);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackground);
    setPalette(p);

    auto* stripe = new QLabel(this);
    stripe->setObjectName(QStringLiteral("Picture1"));
    stripe->setAutoFillBackground(true);
    QPalette sp = stripe->palette();
    sp.setColor(QPalette::Window, kStripe);
    stripe->setPalette(sp);
    stripe->setGeometry(0, 0, 65, height);
    auto* icon = new QLabel(stripe);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(picture(QStringLiteral("lumora"), QSize(48, 48)));
    icon->setGeometry(8, 8, 48, 48);

    plainLabel(this, QStringLiteral("Label2"), QStringLiteral("OS and UPS ShutDown"), shutLeft,
               weekly ? 16 : 32);
    plainLabel(this, QStringLiteral("Label1"), QStringLiteral("UPS  Restart"), restartLeft,
               weekly ? 16 : 32);
    for (int k = 1; k <= kScheduleSlots; ++k) {
        const int top = kFirstRowTop + (k - 1) * kRowStep;
        plainLabel(this, QStringLiteral("Label%1").arg(k + 2), slotName(k), 80, top + 2);
        Row& row = rows_[k - 1];
        if (weekly) {
            row.shut = makeAction(k + 7, 0, k + 7, shutLeft, top);
            row.restart = makeAction(k, 0, k, restartLeft, top);
        } else {
            // Pickers are numbered in pairs, time before date: entry 3 has 19 and 20 for the
            // shutdown, 5 and 6 for the restart. Restart pairs fill 1 to 14 and shutdown pairs 15
            // to 28, so no name occurs twice.
            row.shut = makeAction(k + 7, 14 + 2 * k, 13 + 2 * k, shutLeft, top);
            // Entry 1's restart pickers are numbered the other way round.
            row.restart = k == 1 ? makeAction(1, 1, 2, restartLeft, top)
                                 : makeAction(k, 2 * k, 2 * k - 1, restartLeft, top);
        }
    }

    const auto button = [this](const QString& name, const QString& pictureName,
                               const QString& captionName, const QString& caption, int x, int y) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(QIcon(picture(pictureName)));
        b->setIconSize(QSize(32, 32));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setGeometry(x, y, 36, 36);
        QFont bold(QStringLiteral("Arial"), 9);
        bold.setBold(true);
        QLabel* label = plainLabel(this, captionName, caption, x, y + 38);
        label->setFont(bold);
        // plainLabel() measured the caption in the default font; the bold font needs a second
        // measurement or the text could be cut off.
        label->adjustSize();
        return b;
    };
    QToolButton* ok =
        button(QStringLiteral("Image5"), QStringLiteral("button-ok"), QStringLiteral("Label23"),
               QStringLiteral("O K"), width - 116, height - 72);
    QToolButton* cancel =
        button(QStringLiteral("Image6"), QStringLiteral("toolbar-cancel_t"),
               QStringLiteral("Label25"), QStringLiteral("Cancel"), width - 58, height - 72);
    connect(ok, &QToolButton::clicked, this, [this] { save(); });
    connect(cancel, &QToolButton::clicked, this, &QWidget::close);
}

void ScheduleEditor::loadAction(const Action& action, ScheduleField flag, ScheduleField date,
                                ScheduleField time, int k) {
    const QString ini = ctx_.iniPath();
    const QDateTime now = ctx_.clock.wallNow();
    const auto read = [&](ScheduleField field) {
        return ReadIni(ini, kSection, key(family_, field, k), QString());
    };
    bool on = flagIsOne(read(flag));
    std::optional<QTime> storedTime;
    std::optional<QDate> storedDate;
    if (on) {
        storedTime = parseTime(read(time));
        // The weekly editor has no date picker, so the year key is not read and cannot switch the
        // action off.
        if (action.date) storedDate = parseDate(read(date));
        // A ticked action whose date or time cannot be read is inactive for the checks; the
        // editor shows it as it counts, off, rather than with a made-up date or time.
        on = storedTime && (!action.date || storedDate);
    }
    if (on) {
        action.time->setTime(*storedTime);
        if (action.date) action.date->setDate(*storedDate);
        action.box->setChecked(true);
    } else {
        // An action that is off offers the current time, cut to the second, and today's date as a
        // starting point; save() still stores None while its box stays unticked.
        action.time->setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        if (action.date) action.date->setDate(now.date());
    }
}

void ScheduleEditor::load() {
    for (int k = 1; k <= kScheduleSlots; ++k)
        loadAction(rows_[k - 1].restart, ScheduleField::RebootFlag, ScheduleField::RebootYear,
                   ScheduleField::RebootTime, k);
    for (int k = 1; k <= kScheduleSlots; ++k)
        loadAction(rows_[k - 1].shut, ScheduleField::ShutFlag, ScheduleField::ShutYear,
                   ScheduleField::ShutTime, k);
}

// A refusal does not stop the writing: every slot is still written, and a row with only its
// restart ticked is stored as off on both sides.
bool ScheduleEditor::save() {
    // Refusals first, so no message stands between half-written keys while timers read them.
    bool refused = false;
    for (int k = 1; k <= kScheduleSlots; ++k) {
        const Row& row = rows_[k - 1];
        if (row.shut.box->isChecked() || !row.restart.box->isChecked()) continue;
        row.restart.box->setAutoFillBackground(true);
        QPalette p = row.restart.box->palette();
        p.setColor(QPalette::Window, QColor(255, 0, 0));
        p.setColor(QPalette::Button, QColor(255, 0, 0));
        row.restart.box->setPalette(p);
        ctx_.messages.show(this, QMessageBox::Warning, kTitle,
                           slotName(k) + QStringLiteral(" setting error!"), QMessageBox::Ok);
        refused = true;
    }

    const QString ini = ctx_.iniPath();
    const bool withDates = family_ == ScheduleFamily::Special;
    bool written = true;
    const auto write = [&](ScheduleField field, int k, const QString& value) {
        // Slot 0 selects the family's summary key, as real slots start at 1.
        const QString name = k ? key(family_, field, k) : summaryKey(family_, field);
        // The call stands before && so that it runs even after an earlier failure; the other way
        // round, the first failed key would stop all later writes.
        written = writeIniValue(ini, kSection, name, value) && written;
    };
    // Date and time before the flag: a reader between two writes never sees a flag that is on
    // with the times of before.
    const auto writeAction = [&](const Action& a, bool on, ScheduleField flag, ScheduleField date,
                                 ScheduleField time, int k) {
        // Switching off stores None first, which parseDate() and parseTime() reject, so the action
        // already counts as inactive while its flag still reads 1. The weekly editor must skip the
        // date, because a.date is null there.
        if (withDates) write(date, k, on ? dateText(a.date->date()) : kOff);
        write(time, k, on ? timeText(a.time->time()) : kOff);
        write(flag, k, on ? QStringLiteral("1") : QStringLiteral("0"));
    };
    int shutdowns = 0;
    int restarts = 0;
    for (int k = 1; k <= kScheduleSlots; ++k) {
        const Row& row = rows_[k - 1];
        const bool shut = row.shut.box->isChecked();
        const bool restart = shut && row.restart.box->isChecked();
        shutdowns += shut;
        restarts += restart;
        writeAction(row.shut, shut, ScheduleField::ShutFlag, ScheduleField::ShutYear,
                    ScheduleField::ShutTime, k);
        writeAction(row.restart, restart, ScheduleField::RebootFlag, ScheduleField::RebootYear,
                    ScheduleField::RebootTime, k);
    }
    // The summary flags go last, from the counts of the loop: a single shutdown in the family is
    // enough for 1.
    write(ScheduleField::RebootFlag, 0, restarts ? QStringLiteral("1") : QStringLiteral("0"));
    write(ScheduleField::ShutFlag, 0, shutdowns ? QStringLiteral("1") : QStringLiteral("0"));

    if (!written) {
        // The file holds a mixture of old and new keys; the user has to know the plan is not
        // the one on the screen.
        ctx_.messages.show(this, QMessageBox::Critical, kTitle, kCouldNotSaveText, QMessageBox::Ok);
        return false;
    }
    // The keys are on file by now, with the marked rows stored as off; the window stays open so
    // that the user can correct them.
    if (refused) return false;
    if (checks_) checks_->scheduleSaved();
    // Qt defers the deletion to the event loop, so the object still exists while this function
    // returns.
    close();
    return true;
}

}  // namespace lumora
