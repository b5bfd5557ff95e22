#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "Timer.h"

class QPushButton;
class QSqlQueryModel;
class QTableView;

namespace lumora {

class Clock;
class TarnixStore;

// Whether the closer left results for the start-up to show: [Schema] SaveList of the settings
// file is a number other than 0.
bool saveListIsSet(const QString& iniPath);

// The closed-application list "Tarnix": the documents the closer saved at earlier shutdowns,
// kept in TarnixRecord.db of the program folder. Opening it clears SaveList; 100 ms later it
// imports the closer's last result once (while TarnixFlag is 1) and clears TarnixFlag.
class TarnixWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPurgeRows = 200;

    TarnixWindow(Clock& clock, const QString& programFolder, QWidget* parent = nullptr);
    ~TarnixWindow() override;

private:
    void firstTick();
    void clearRows();
    void refresh();

    QString folder_;
    std::unique_ptr<TarnixStore> store_;
    QTableView* grid_ = nullptr;
    QSqlQueryModel* model_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* clear_ = nullptr;
    Timer timer1_;
};

}  // namespace lumora
