#pragma once

#include <QString>

namespace lumora {

// The answer of a power-off request. A refused or failed request is reported, never ignored:
// the shutdown road logs it and asks again.
struct PowerResult {
    bool ok = false;
    QString error;  // why the request failed, for the event log
};

// Asks the machine to power off. The real one talks to systemd-logind; tests use a recorder.
class PowerControl {
public:
    virtual ~PowerControl() = default;
    // Whether this session may power the machine off (logind's CanPowerOff).
    virtual PowerResult canPowerOff() = 0;
    // Powers the machine off; applications are not asked again (the closer already has).
    virtual PowerResult powerOff() = 0;
};

// Checks that the power-off may be requested. Kept as its own step so that a refusal names itself.
PowerResult EnableShutdownPrivilege(PowerControl& power);
// Asks for power-off after checking the permission; returns what the machine answered.
PowerResult ShutdownWindows(PowerControl& power);

}  // namespace lumora
