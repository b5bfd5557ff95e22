#include "RecordGrid.h"

#include <QHeaderView>
#include <QStandardItemModel>

namespace lumora {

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

void RecordGrid::setRows(const RecordRows& rows) {
    // Column widths set by the window survive a read with the same columns.
    QList<int> widths;
    for (int c = 0; c < model_->columnCount(); ++c) widths << columnWidth(c);
    model_->removeRows(0, model_->rowCount());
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
    for (int c = 0; c < widths.size() && c < model_->columnCount(); ++c)
        setColumnWidth(c, widths[c]);
    shown_ = rows;
}

}  // namespace lumora
