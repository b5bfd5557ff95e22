#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "RecordTable.h"
#include "Timer.h"

class QPrinter;
class QPushButton;

namespace lumora {

class Clock;
class RecordGrid;

// The history viewer "History Data ": the samples of HistorRecord.db, newest first. "Update"
// reads them again, "Clear" deletes them, "Print" prints the report. A hidden second view is
// read again at the recording interval, so that Clear also reaches samples written after the
// grid was read.
class HistoryDataWindow : public QWidget {
    Q_OBJECT

public:
    HistoryDataWindow(Clock& clock, const QString& programFolder, QWidget* owner = nullptr);

    // Where "Print" prints; by default the system's default printer, none when there is none.
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;
    void setPrinterFactory(PrinterFactory factory) { printerFactory_ = std::move(factory); }

    const Timer& refreshTimer() const { return timer1_; }

private:
    void update();
    void showRows(const RecordRows& rows);
    void refreshHiddenView();
    void clearSamples();
    void printReport();

    RecordTable table_;
    RecordGrid* grid_ = nullptr;
    QPushButton* clear_ = nullptr;
    QList<ReadRow> hiddenRows_;
    Timer timer1_;
    PrinterFactory printerFactory_;
};

}  // namespace lumora
