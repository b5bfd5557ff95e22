#include "EventRecordWindow.h"

#include <QDir>
#include <QFontMetricsF>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>

#include "ViewerLook.h"

namespace lumora {

using viewer::px;

namespace {

// What tells an event row from a later one under the same rowid: its whole line.
const QStringList kEventMatch{QStringLiteral("EventLine")};

}  // namespace

EventRecordWindow::EventRecordWindow(const QString& programFolder, QWidget* owner)
    : QWidget(owner), table_(QDir(programFolder).filePath(QStringLiteral("EventRecord.db"))) {
    viewer::setUpViewerWindow(this, QStringLiteral("frmEventRecord"), QStringLiteral("Log File"),
                              5400, 4635);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListEvent"));
    list_->setGeometry(0, 0, px(5415), px(3165));
    list_->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    list_->setPalette(pal);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QPushButton* ok =
        viewer::pictureButton(this, QStringLiteral("Image5"), QStringLiteral("Label23"),
                              QStringLiteral("O K"), QStringLiteral("button-ok"), 3720, 3840, 4350);
    clear_ = viewer::pictureButton(this, QStringLiteral("Image6"), QStringLiteral("Label25"),
                                   QStringLiteral("Clear"), QStringLiteral("button-clear"), 4560,
                                   3840, 4350);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(clear_, &QPushButton::clicked, this, &EventRecordWindow::clearLog);

    // A log that cannot be read opens as an empty list with nothing to clear.
    const RecordRows rows =
        table_.read(QStringLiteral("SELECT rowid, * FROM record ORDER BY rowid"));
    readRows_ = rows.readRows(kEventMatch);
    for (const QVariantList& row : rows.values) {
        if (!row.isEmpty() && !row.first().isNull()) list_->addItem(row.first().toString());
    }
    clear_->setEnabled(!readRows_.isEmpty());
    if (readRows_.size() >= kTrimRows) {
        // The log stays short by losing its oldest lines, never the newest it has just listed
        // (the outage the user opened it for); every line stays on screen this once.
        if (table_.trimOldest(QStringLiteral("record"), QStringLiteral("rowid"), kTrimRows,
                              readRows_.last().rowid))
            readRows_ = readRows_.mid(readRows_.size() - (kTrimRows - 1));
    }
    setHorizontalExtent();
    viewer::growToFitControls(this);
}

void EventRecordWindow::setHorizontalExtent() {
    const QFontMetricsF metrics(list_->font());
    int widest = 0;
    for (int i = 0; i < list_->count(); ++i) {
        const int width = int(std::lround(metrics.horizontalAdvance(list_->item(i)->text())));
        if (width > widest) widest = width;
    }
    extent_ = widest + 10;
    // The list's items are as wide as the widest line plus the margin, so the list scrolls
    // sideways until that line can be read whole.
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setSizeHint(QSize(extent_, list_->sizeHintForRow(i)));
}

void EventRecordWindow::clearLog() {
    // A delete that fails (the file locked or gone) keeps the lines on screen and Clear usable,
    // so the log is never shown as emptied while its rows are still there.
    if (!table_.remove(QStringLiteral("record"), kEventMatch, readRows_)) return;
    readRows_.clear();
    list_->clear();
    clear_->setEnabled(false);
}

}  // namespace lumora
