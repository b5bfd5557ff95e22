#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;

namespace lumora {

// The alarm-message editor "Alarm Message": the seven texts of [AlarmMessage]. Opening it gives
// each text, and the shutdown lead, its first-run value where the file holds none, then shows
// what the file holds; "O K" saves the seven boxes and closes, "Cancel" closes, "Default" writes
// the default texts at once.
class AlarmMessageWindow : public QWidget {
    Q_OBJECT

public:
    AlarmMessageWindow(const QString& programFolder, QWidget* parent = nullptr);

private:
    void load();
    void save();
    void writeDefaults();

    QString ini_;
    QList<QLineEdit*> boxes_;
};

}  // namespace lumora
