/*
 * Fills a read-only table view from one read of a record file and keeps a copy of that read, so
 * the rowids behind the visible rows stay at hand. Column widths are worked out again after new
 * rows and after new designed widths, since either can change what a column needs.
 */
#include "RecordGrid.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <algorithm>

namespace lumora {

void fitColumns(QTableView* table, const QList<int>& designedWidths) {
    if (!table->model()) return;
    // What the rows need, as the table itself measures it to resize a column to its contents.
    const QAbstractItemView* view = table;
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        // QTableView makes sizeHintForColumn protected while its base class has it public, hence
        // the call through the base pointer.
        const int needed =
            std::max(view->sizeHintForColumn(c), table->horizontalHeader()->sectionSizeHint(c));
        // A column past the end of the list counts as designed 0 wide, so its contents decide.
        // Designed 80 and needed 95 gives 95.
        table->setColumnWidth(c, std::max(designedWidths.value(c), needed));
    }
}

RecordGrid::RecordGrid(QWidget* parent) : QTableView(parent), model_(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("MSFlexGrid1"));
    setModel(model_);
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setGridStyle(Qt::SolidLine);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(192, 192, 192); }"));
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void RecordGrid::setDesignedWidths(const QList<int>& widths) {
    designedWidths_ = widths;
    fitColumns(this, designedWidths_);
}

void RecordGrid::setRows(const RecordRows& rows) {
    model_->removeRows(0, model_->rowCount());
    // A read that failed before its query ran has no column names; the old headings then stay
    // above an empty grid.
    if (!rows.columns.isEmpty()) {
        model_->setColumnCount(int(rows.columns.size()));
        model_->setHorizontalHeaderLabels(rows.columns);
    }
    for (const QVariantList& line : rows.values) {
        QList<QStandardItem*> items;
        for (const QVariant& v : line) {
            auto* item = new QStandardItem(v.toString());
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            items << item;
        }
        model_->appendRow(items);
    }
    shown_ = rows;
    fitColumns(this, designedWidths_);
}

}  // namespace lumora
