#pragma once

#include <QObject>

namespace lumora {

class AlarmWindows;
class HistorySampler;
class IniSnapshot;
class MainForm;
class SerialAlarmWindows;
class Timer;
struct MonitorContext;
struct SerialLinkState;

// What the serial link makes of a status reply once it is cut into the live values: the live
// panels, the battery-low and utility-failure reactions with their records and day counts, the
// AC-failure delay Timer2, the history sampler, and at the end of every reader tick the choice
// of schedule check (SchemaEveryTime or SchemaSpecialTime). Its timers are children of the main
// window, named as the program knows them.
class SerialStatusEvaluation : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kScheduleCheckIntervalMs = 100;

    SerialStatusEvaluation(MonitorContext& context, MainForm& form);

    // The sampler the evaluation arms after every status reply; none: no samples.
    void setSampler(HistorySampler* sampler) { sampler_ = sampler; }

    // One status reply that began with "(", already cut into the serial live values; the
    // settings as the reader's tick read them.
    void evaluate(const IniSnapshot& settings);
    // Every reader tick that was not left early ends here: special dates win over the weekly
    // plan; with neither flag set both checks keep their state.
    void chooseScheduleCheck(const IniSnapshot& settings);
    // The main window's unload on the serial link.
    void stopTimers();

    Timer& acFailDelayTimer() const { return *timer2_; }
    Timer& everyTimeTimer() const { return *everyTime_; }
    Timer& specialTimeTimer() const { return *specialTime_; }

    // The self-test items of the tool bar and the menus.
    static void setSelfTestCommands(MainForm& form, bool enabled);
    // The alarm windows, or ones that do nothing when none are built in.
    static AlarmWindows& alarms(const MonitorContext& context);
    static SerialAlarmWindows& serialAlarms(const MonitorContext& context);

private:
    void battery(SerialLinkState& s);
    void utility(SerialLinkState& s);
    void armAcFailDelay();
    void acFailDelayTick();

    MonitorContext& ctx_;
    MainForm& form_;
    HistorySampler* sampler_ = nullptr;
    Timer* timer2_;
    Timer* everyTime_;
    Timer* specialTime_;
};

}  // namespace lumora
