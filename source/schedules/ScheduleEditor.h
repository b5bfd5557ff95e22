#pragma once

#include <QWidget>
#include <array>

#include "ScheduleStore.h"

class QCheckBox;
class QDateEdit;
class QTimeEdit;
class QToolButton;

namespace lumora {

struct MonitorContext;
class ScheduleChecks;

// The two schedule editors, one implementation: frmEverySchema ("Weekly Schedule", one row per
// weekday, a time for each action) and frmSchemaSpecial ("Special Schedule", seven entries, a
// date and a time for each action). Each opening reads the family's keys afresh; "O K" writes
// every key of the family and both summary flags, refusing a restart without its shutdown;
// "Cancel" writes nothing.
class ScheduleEditor : public QWidget {
    Q_OBJECT

public:
    static const QString kCouldNotSaveText;

    // checks may be null (no checks to tell about a saved schedule).
    ScheduleEditor(ScheduleFamily family, MonitorContext& context, ScheduleChecks* checks,
                   QWidget* owner = nullptr);

    // The controls of slot k (1..7); the date pickers are null in the weekly editor.
    QCheckBox* shutBox(int k) const { return rows_[k - 1].shut.box; }
    QCheckBox* restartBox(int k) const { return rows_[k - 1].restart.box; }
    QTimeEdit* shutTime(int k) const { return rows_[k - 1].shut.time; }
    QTimeEdit* restartTime(int k) const { return rows_[k - 1].restart.time; }
    QDateEdit* shutDate(int k) const { return rows_[k - 1].shut.date; }
    QDateEdit* restartDate(int k) const { return rows_[k - 1].restart.date; }

    // "O K": true when the schedule was saved and the editor closed.
    bool save();

private:
    struct Action {
        QCheckBox* box = nullptr;
        QDateEdit* date = nullptr;
        QTimeEdit* time = nullptr;
    };
    struct Row {
        Action shut;
        Action restart;
    };

    void build();
    Action makeAction(int boxNumber, int datePicker, int timePicker, int left, int top);
    void load();
    void loadAction(const Action& action, ScheduleField flag, ScheduleField date,
                    ScheduleField time, int k);
    QString slotName(int k) const;

    ScheduleFamily family_;
    MonitorContext& ctx_;
    ScheduleChecks* checks_;
    std::array<Row, kScheduleSlots> rows_;
};

}  // namespace lumora
