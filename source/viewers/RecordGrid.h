#pragma once

#include <QTableView>

#include "RecordTable.h"

class QStandardItemModel;

namespace lumora {

// Gives every column of the table the width it was designed with, or more where its name or a
// value of the rows it shows needs more: no column name and no value is ever cut.
void fitColumns(QTableView* table, const QList<int>& designedWidths);

// The grid of a record viewer: shows the rows of the last read with the column names in the
// header row, and remembers their rowids for the viewer's Clear. Values are shown as plain text.
class RecordGrid : public QTableView {
    Q_OBJECT

public:
    explicit RecordGrid(QWidget* parent = nullptr);

    void setRows(const RecordRows& rows);
    // The widths the columns have at least, from the first on; each read widens a column
    // further where its name or its values need it.
    void setDesignedWidths(const QList<int>& widths);
    // The rows shown, as they were read.
    const RecordRows& shown() const { return shown_; }
    int rows() const { return shown_.size(); }
    QStandardItemModel* model() const { return model_; }

private:
    QStandardItemModel* model_ = nullptr;
    RecordRows shown_;
    QList<int> designedWidths_;
};

}  // namespace lumora
