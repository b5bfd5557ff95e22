#include "TarnixWindow.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>

#include "Clock.h"
#include "Diagnostics.h"
#include "IniFile.h"
#include "RecordGrid.h"
#include "TarnixResult.h"
#include "TarnixStore.h"
#include "TextForms.h"

namespace lumora {

namespace {

const QString kSchema = QStringLiteral("Schema");

// The window was laid out in twips; 15 twips make a pixel at the usual resolution.
constexpr int px(int twips) {
    return twips / 15;
}

QString iniOf(const QString& folder) {
    return folder + QStringLiteral("/UpsConfigure.ini");
}

}  // namespace

bool saveListIsSet(const QString& iniPath) {
    return numericValue(ReadIni(iniPath, kSchema, QStringLiteral("SaveList"))) != 0;
}

TarnixWindow::TarnixWindow(Clock& clock, const QString& programFolder, QWidget* parent)
    : QWidget(parent), folder_(programFolder), timer1_(clock, 100) {
    setObjectName(QStringLiteral("frmTarnix"));
    setWindowTitle(QStringLiteral("Tarnix"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(px(8055), px(4800));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("MSFlexGrid1"));
    grid_->setGeometry(0, 0, width(), px(3735));
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    ok_ = new QPushButton(QStringLiteral("O K"), this);
    ok_->setObjectName(QStringLiteral("Image5"));
    ok_->setGeometry(px(6360), px(3960), px(800), px(700));
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    clear_->setObjectName(QStringLiteral("Image6"));
    clear_->setGeometry(px(7200), px(3960), px(800), px(700));
    connect(ok_, &QPushButton::clicked, this, &QWidget::close);
    connect(clear_, &QPushButton::clicked, this, &TarnixWindow::clearRows);

    timer1_.setObjectName(QStringLiteral("Timer1"));
    connect(&timer1_, &Timer::timeout, this, &TarnixWindow::firstTick);

    // The list comes up once after each closer run.
    WriteIni(iniOf(folder_), kSchema, QStringLiteral("SaveList"), QStringLiteral("0"));

    store_ = std::make_unique<TarnixStore>(folder_ + QStringLiteral("/TarnixRecord.db"));
    model_ = new QSqlQueryModel(this);
    model_->setObjectName(QStringLiteral("Data1"));
    grid_->setModel(model_);
    if (store_->rowCount() > 0) store_->removeUndated();
    refresh();

    timer1_.start();
}

TarnixWindow::~TarnixWindow() {
    // The model's query must be gone before the store closes its connection.
    model_->clear();
}

void TarnixWindow::refresh() {
    if (!store_->isOpen()) return;
    model_->setQuery(
        QSqlQuery(QStringLiteral("select * from tarnix order by Date  "), store_->database()));
    while (model_->canFetchMore()) model_->fetchMore();
    // A new query gives the columns their default widths again.
    fitColumns(grid_, {px(1000), px(1000), px(3000), px(9000)});
}

void TarnixWindow::firstTick() {
    timer1_.stop();
    const QString ini = iniOf(folder_);
    const qint64 lastBeforeImport = store_->lastRowId();
    if (numericValue(ReadIni(ini, kSchema, QStringLiteral("TarnixFlag"))) == 1) {
        for (const SavedDocument& d : readSavedDocuments(folder_ + QStringLiteral("/Tarnix.ini")))
            store_->add(d);
    }
    // The table stays below kPurgeRows: the oldest rows go, never one of the documents the last
    // shutdown saved, which the user has not seen yet.
    if (lastBeforeImport >= 0 && !store_->trimOldest(kPurgeRows, lastBeforeImport))
        qCWarning(lcRecords) << "TarnixRecord.db: old rows could not be removed:"
                             << store_->error();
    refresh();
    clear_->setEnabled(store_->rowCount() > 0);
    WriteIni(ini, kSchema, QStringLiteral("TarnixFlag"), QStringLiteral("0"));
}

void TarnixWindow::clearRows() {
    if (store_->rowCount() <= 0) return;
    store_->clear();
    refresh();
    clear_->setEnabled(false);
}

}  // namespace lumora
