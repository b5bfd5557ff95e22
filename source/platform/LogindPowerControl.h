#pragma once

#include <QString>

#include "PowerControl.h"

namespace lumora {

// Powers the machine off through systemd-logind on the system bus. logind decides whether this
// session may do so; the program never tries to get around a refusal, it reports it.
class LogindPowerControl : public PowerControl {
public:
    // logind answers at once in practice; the bound keeps a hung bus from freezing the shutdown
    // road for good.
    static constexpr int DefaultTimeoutMs = 10000;

    explicit LogindPowerControl(int timeoutMs = DefaultTimeoutMs);

    // Only the answer "yes" lets the power-off go ahead: "challenge" would need someone to type a
    // password at the moment the battery runs out, and "no"/"na" will never succeed.
    PowerResult canPowerOff() override;
    // PowerOff with interactive=false: no authentication dialog may hold up the power-off.
    PowerResult powerOff() override;

private:
    int timeoutMs_;
};

}  // namespace lumora
