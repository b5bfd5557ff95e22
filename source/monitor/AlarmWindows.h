#pragma once

namespace lumora {

// What the USB status evaluation and the link-loss routines ask of the power-alarm windows
// (AC failure, AC recovered, battery low) and of the self-test countdowns. The alarm windows
// plug in here; until they do, nothing opens.
class AlarmWindows {
public:
    virtual ~AlarmWindows() = default;

    // T_acfail has counted the AC-failure delay down: frmAlarmAcFail opens.
    virtual void openAcFailAlarm() {}
    // A good poll with the utility present: frmAlarmAcFail closes if it is open.
    virtual void closeAcFailAlarm() {}
    // The utility has just returned: the shared frmAlarmAcNormal shows.
    virtual void showAcRecovered() {}
    // The first tick of T_acfail after a new failure: a recovery notice still open goes away.
    virtual void closeAcRecovered() {}
    // Every poll with a low battery shows frmAlarmBatteryLow (again, if its button only hid it).
    virtual void showBatteryLowAlarm() {}
    // Every poll with a normal battery closes it.
    virtual void closeBatteryLowAlarm() {}
    // A good reading with the utility present: an outage, if there was one, is over.
    virtual void utilityPresent() {}
    // Disconnect (the UPS stopped answering) and Init (the switch to the serial link).
    virtual void closeAlarmsOnLinkLoss() {}
    virtual void closeAlarmsOnLinkSwitch() {}
    // The UPS reports no self-test running: the self-test countdowns end.
    virtual void selfTestNotRunning() {}
};

}  // namespace lumora
