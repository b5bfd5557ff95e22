#pragma once

namespace lumora {

// The program-wide flags that the power-alarm windows share with each other and with the serial
// status evaluation. One object lives as long as the alarms.
struct AlarmFlags {
    // This outage's "AC FAILED!" rows are written; the AC-recovered notice clears it.
    bool acFailLogged = false;
    // This recovery's "AC Recovered!" rows are written; the AC-failure alarm's load clears it.
    bool acNormalLogged = false;
    // The serial link's alarm latches: while acFailAlarmArmed is set no new AC-failure delay is
    // armed; acFailAlarmRaised marks an outage whose delay was armed, so that its end gets a
    // recovery notice. Every countdown end and the battery-low alarm's load set the first; the
    // battery-low alarm's close clears it.
    bool acFailAlarmArmed = false;
    bool acFailAlarmRaised = false;
};

}  // namespace lumora
