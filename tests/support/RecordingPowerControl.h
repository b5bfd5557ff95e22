#pragma once

#include "PowerControl.h"

namespace lumora::test {

// Stands in for the machine's power-off in window tests: counts the requests and answers with
// results the test sets.
class RecordingPowerControl : public PowerControl {
public:
    PowerResult canPowerOff() override {
        ++canPowerOffCalls;
        return canPowerOffResult;
    }
    PowerResult powerOff() override {
        ++powerOffCalls;
        return powerOffResult;
    }

    int canPowerOffCalls = 0;
    int powerOffCalls = 0;
    PowerResult canPowerOffResult{true, {}};
    PowerResult powerOffResult{true, {}};
};

}  // namespace lumora::test
