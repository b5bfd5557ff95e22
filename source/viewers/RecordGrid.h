#pragma once

#include <QTableView>

#include "RecordTable.h"

class QStandardItemModel;

namespace lumora {

// The grid of a record viewer: shows the rows of the last read with the column names in the
// header row, and remembers their rowids for the viewer's Clear. Values are shown as plain text.
class RecordGrid : public QTableView {
    Q_OBJECT

public:
    explicit RecordGrid(QWidget* parent = nullptr);

    void setRows(const RecordRows& rows);
    // The rows shown, as they were read.
    const RecordRows& shown() const { return shown_; }
    int rows() const { return shown_.size(); }
    QStandardItemModel* model() const { return model_; }

private:
    QStandardItemModel* model_ = nullptr;
    RecordRows shown_;
};

}  // namespace lumora
