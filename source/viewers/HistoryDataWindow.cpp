#include "HistoryDataWindow.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardItemModel>

#include "HistoryReport.h"
#include "IniFile.h"
#include "RecordGrid.h"
#include "TextForms.h"
#include "ViewerLook.h"

namespace lumora {

using viewer::px;

namespace {

const QString kNewestFirst =
    QStringLiteral("SELECT rowid, * FROM HistoryData ORDER BY Date DESC, Time DESC");
// What tells a sample from a later one under the same rowid (the ring also rewrites the oldest
// row in place with a new time): its day and time.
const QStringList kSampleMatch{QStringLiteral("Date"), QStringLiteral("Time")};

std::unique_ptr<QPrinter> defaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

}  // namespace

HistoryDataWindow::HistoryDataWindow(Clock& clock, const QString& programFolder, QWidget* owner)
    : QWidget(owner),
      table_(QDir(programFolder).filePath(QStringLiteral("HistorRecord.db"))),
      timer1_(clock, this),
      printerFactory_(defaultPrinter) {
    viewer::setUpViewerWindow(this, QStringLiteral("frmHistoryData"),
                              QStringLiteral("History Data "), 8535, 6195);
    grid_ = new RecordGrid(this);
    grid_->setGeometry(0, 0, px(8535), px(5055));

    clear_ = viewer::pictureButton(this, QStringLiteral("Image6"), QStringLiteral("Label25"),
                                   QStringLiteral("Clear"), QStringLiteral("button-clear"), 4920,
                                   5280, 5790);
    QPushButton* print = viewer::pictureButton(this, QStringLiteral("Image2"),
                                               QStringLiteral("Label2"), QStringLiteral("Print"),
                                               QStringLiteral("button-print"), 5880, 5280, 5790);
    QPushButton* update = viewer::pictureButton(this, QStringLiteral("Image5"),
                                                QStringLiteral("Label23"), QStringLiteral("Update"),
                                                QStringLiteral("button-update"), 6840, 5280, 5790);
    QPushButton* ok =
        viewer::pictureButton(this, QStringLiteral("Image1"), QStringLiteral("Label1"),
                              QStringLiteral("O K"), QStringLiteral("button-ok"), 7680, 5280, 5790);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(update, &QPushButton::clicked, this, &HistoryDataWindow::update);
    connect(clear_, &QPushButton::clicked, this, &HistoryDataWindow::clearSamples);
    connect(print, &QPushButton::clicked, this, &HistoryDataWindow::printReport);

    QList<int> widths;
    for (int c = 0; c < 9; ++c) widths << px(c == 8 ? 3000 : 1200);
    grid_->setDesignedWidths(widths);
    // A history file that cannot be read opens as an empty grid with nothing to clear.
    showRows(table_.read(kNewestFirst));

    timer1_.setObjectName(QStringLiteral("Timer1"));
    const QString ini = QDir(programFolder).filePath(QStringLiteral("UpsConfigure.ini"));
    timer1_.setInterval(
        qint64(numericValue(ReadIni(ini, QStringLiteral("DataRecord"),
                                    QStringLiteral("HistoryTimerDelay"), QString()))) *
        1000);
    connect(&timer1_, &Timer::timeout, this, &HistoryDataWindow::refreshHiddenView);
    timer1_.start();
    clear_->setEnabled(grid_->rows() > 0);
    refreshHiddenView();
    viewer::growToFitControls(this);
}

void HistoryDataWindow::update() {
    const RecordRows rows = table_.read(kNewestFirst);
    // A read that fails leaves the grid as it was rather than showing the history as empty.
    if (rows.ok) showRows(rows);
}

void HistoryDataWindow::showRows(const RecordRows& rows) {
    grid_->setRows(rows);
    // The day stands right-aligned in its column.
    for (int r = 0; r < grid_->model()->rowCount(); ++r)
        if (QStandardItem* date = grid_->model()->item(r, 0))
            date->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void HistoryDataWindow::refreshHiddenView() {
    const RecordRows rows =
        table_.read(QStringLiteral("SELECT rowid, Date, Time FROM HistoryData"));
    if (rows.ok) hiddenRows_ = rows.readRows(kSampleMatch);
}

void HistoryDataWindow::clearSamples() {
    if (grid_->rows() == 0) return;
    QList<ReadRow> doomed = grid_->shown().readRows(kSampleMatch);
    // The hidden view adds what the grid does not hold; a rowid the ring has rewritten since the
    // grid was read comes twice, once as each view saw it.
    QHash<qint64, QVariantList> seen;
    for (const ReadRow& row : doomed) seen.insert(row.rowid, row.values);
    for (const ReadRow& row : hiddenRows_) {
        const auto it = seen.constFind(row.rowid);
        if (it == seen.cend() || *it != row.values) doomed << row;
    }
    // A delete that fails (the file held or gone) deletes nothing: the samples stay on screen
    // and Clear stays usable.
    if (!table_.remove(QStringLiteral("HistoryData"), kSampleMatch, doomed)) return;
    refreshHiddenView();
    update();
    clear_->setEnabled(false);
}

void HistoryDataWindow::printReport() {
    setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    if (std::unique_ptr<QPrinter> printer = printerFactory_ ? printerFactory_() : nullptr)
        historyreport::print(table_.file(), *printer);
    unsetCursor();
}

}  // namespace lumora
