#pragma once

namespace lumora {

// What the serial link asks of the power-alarm windows beyond the calls both links share
// (AlarmWindows). An alarm implementation that also derives from this class is found through
// MonitorContext::alarms; without one, nothing opens and no alarm counts as loaded.
class SerialAlarmWindows {
public:
    virtual ~SerialAlarmWindows() = default;

    // The utility returned after the AC-failure delay was armed: a new frmAlarmAcNormal notice,
    // owned by the main window (not the shared instance the USB link shows).
    virtual void openAcRecoveredNotice() {}
    // frmAlarmAcFail is loaded (also while its own button has hidden it).
    virtual bool acFailAlarmLoaded() const { return false; }
};

}  // namespace lumora
