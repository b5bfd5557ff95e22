#include "MonthRecordWindow.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <algorithm>

#include "Clock.h"
#include "MessageBoxService.h"
#include "RecordGrid.h"
#include "ViewerLook.h"

namespace lumora {

using viewer::px;

namespace {

const QString kAllNewestFirst =
    QStringLiteral("SELECT rowid, * FROM MonthRecord ORDER BY Date DESC");
const QString kAllOldestFirst = QStringLiteral("SELECT rowid, * FROM MonthRecord ORDER BY Date");
// The days are bound as the stored text form yyyy-MM-dd, whose order is the order in time, so
// the range is the same under every regional setting.
const QString kRange = QStringLiteral(
    "SELECT rowid, * FROM MonthRecord WHERE Date BETWEEN ? AND ? ORDER BY Date DESC");
const QDate kDesignDay(2004, 1, 2);

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateEdit* datePicker(QWidget* window, const QString& name, int x) {
    auto* picker = new QDateEdit(kDesignDay, window);
    picker->setObjectName(name);
    picker->setGeometry(px(x), px(4560), px(1455), px(375));
    picker->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    picker->setCalendarPopup(true);
    return picker;
}

}  // namespace

MonthRecordWindow::MonthRecordWindow(Clock& clock, MessageBoxService& messages,
                                     const QString& programFolder, QWidget* owner)
    : QWidget(owner),
      clock_(clock),
      messages_(messages),
      table_(QDir(programFolder).filePath(QStringLiteral("MonthRecord.db"))) {
    viewer::setUpViewerWindow(this, QStringLiteral("frmMonthRecord"), QStringLiteral("Event Data "),
                              5385, 5715);
    grid_ = new RecordGrid(this);
    grid_->setGeometry(0, 0, px(5415), px(4095));

    const QFont system(QStringLiteral("System"), 10, QFont::Bold);
    QLabel* startLabel =
        viewer::plainLabel(this, QStringLiteral("Label1"), QStringLiteral("Start Date"), 120, 4200);
    viewer::setLabelFont(startLabel, system);
    QLabel* endLabel =
        viewer::plainLabel(this, QStringLiteral("Label2"), QStringLiteral("End Date"), 1920, 4200);
    viewer::setLabelFont(endLabel, system);
    start_ = datePicker(this, QStringLiteral("DTPicker1"), 120);
    end_ = datePicker(this, QStringLiteral("DTPicker2"), 1920);
    // A picker wide enough for its whole date; the end picker and its caption stand clear of the
    // start picker and its caption.
    for (QDateEdit* picker : {start_, end_})
        picker->resize(std::max(picker->width(), picker->sizeHint().width()), picker->height());
    const int endX =
        std::max({end_->x(), start_->geometry().right() + 8, startLabel->geometry().right() + 8});
    end_->move(endX, end_->y());
    endLabel->move(endX, endLabel->y());

    clear_ = viewer::pictureButton(this, QStringLiteral("Image6"), QStringLiteral("Label25"),
                                   QStringLiteral("Clear"), QStringLiteral("button-clear"), 3840,
                                   4920, 5400);
    QPushButton* ok =
        viewer::pictureButton(this, QStringLiteral("Image1"), QStringLiteral("Label3"),
                              QStringLiteral("O K"), QStringLiteral("button-ok"), 4680, 4920, 5400);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(clear_, &QPushButton::clicked, this, &MonthRecordWindow::clearDays);

    grid_->setDesignedWidths({px(1200), px(1200), px(1400), px(1200)});
    // A counter file that cannot be read opens as an empty grid with nothing to clear.
    readGrid(kAllNewestFirst, {}, nullptr);
    {
        // Setting the pickers here is not a change by the user: no search runs.
        const QSignalBlocker blockStart(start_);
        const QSignalBlocker blockEnd(end_);
        end_->setDate(clock_.wallNow().date());
        if (grid_->rows() > 0) {
            const QModelIndex oldest = grid_->model()->index(grid_->rows() - 1, 0);
            const QDate day = QDate::fromString(oldest.data().toString(), Qt::ISODate);
            if (day.isValid()) start_->setDate(day);
        }
    }
    clear_->setEnabled(grid_->rows() > 0);

    viewer::growToFitControls(this);
    connect(start_, &QDateEdit::dateChanged, this, [this] { pickerChanged(Picker::Start); });
    connect(end_, &QDateEdit::dateChanged, this, [this] { pickerChanged(Picker::End); });
}

bool MonthRecordWindow::readGrid(const QString& select, const QVariantList& binds, QString* error) {
    const RecordRows rows = table_.read(select, binds);
    if (!rows.ok) {
        if (error) *error = rows.error;
        return false;
    }
    grid_->setRows(rows);
    select_ = select;
    binds_ = binds;
    return true;
}

void MonthRecordWindow::message(const QString& text) {
    messages_.show(this, QMessageBox::NoIcon, QStringLiteral("Lumora"), text, QMessageBox::Ok);
}

void MonthRecordWindow::pickerChanged(Picker which) {
    QString error;
    if (!readGrid(kAllOldestFirst, {}, &error)) {
        message(error);
        return;
    }
    const QDate startDay = start_->date();
    const QDate endDay = end_->date();
    if (endDay < startDay) {
        message(QString::fromLatin1(kEndBeforeStart));
        return;
    }
    const QDate changed = which == Picker::Start ? startDay : endDay;
    if (changed > clock_.wallNow().date()) {
        message(QString::fromLatin1(kAfterToday));
        return;
    }
    if (grid_->rows() == 0) {
        message(QString::fromLatin1(kNoCurrentRecord));
        return;
    }
    if (!readGrid(kRange, {dayText(startDay), dayText(endDay)}, &error)) {
        message(error);
        return;
    }
    if (grid_->rows() == 0) message(QString::fromLatin1(kNothingFound));
}

void MonthRecordWindow::clearDays() {
    if (grid_->rows() == 0) return;
    // A delete that fails (the file held or gone) deletes nothing: the days stay on screen and
    // Clear stays usable.
    // A day is told from a later row under the same rowid by its date.
    const QStringList match{QStringLiteral("Date")};
    if (!table_.remove(QStringLiteral("MonthRecord"), match, grid_->shown().readRows(match)))
        return;
    if (!readGrid(select_, binds_, nullptr)) grid_->setRows(RecordRows{});
    clear_->setEnabled(false);
}

}  // namespace lumora
