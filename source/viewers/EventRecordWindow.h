#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "RecordTable.h"

class QListWidget;
class QPushButton;

namespace lumora {

// The event-log viewer "Log File": lists the event lines of EventRecord.db once, when it opens,
// and empties the log on "Clear". An opening that finds 200 lines or more lists them all and then
// deletes the oldest, so that the newest 199 stay. Only the rows this window read are ever
// deleted: lines the monitor writes while it is open stay for the next viewer.
class EventRecordWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTrimRows = 200;

    EventRecordWindow(const QString& programFolder, QWidget* owner = nullptr);

    // The horizontal scroll width given to the list: its widest line in pixels, plus 10.
    int horizontalExtent() const { return extent_; }

private:
    void clearLog();
    void setHorizontalExtent();

    RecordTable table_;
    QList<ReadRow> readRows_;
    QListWidget* list_ = nullptr;
    QPushButton* clear_ = nullptr;
    int extent_ = 0;
};

}  // namespace lumora
