/*
 * Puts the permission check in front of the power-off, so a refusal returns its own error and
 * powerOff() is not called.
 */
#include "PowerControl.h"

namespace lumora {

PowerResult EnableShutdownPrivilege(PowerControl& power) { return power.canPowerOff(); }

PowerResult ShutdownWindows(PowerControl& power) {
    const PowerResult allowed = EnableShutdownPrivilege(power);
    if (!allowed.ok) return allowed;
    return power.powerOff();
}

}  // namespace lumora
