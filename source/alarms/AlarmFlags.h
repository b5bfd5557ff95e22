#pragma once

namespace lumora {

// The program-wide flags that the power-alarm windows share with each other and with the serial
// status evaluation. One object lives as long as the alarms.
struct AlarmFlags {
    // This outage's "AC FAILED!" rows are written; the AC-recovered notice clears it.
    bool acFailLogged = false;
    // This recovery's "AC Recovered!" rows are written; the AC-failure alarm's load clears it.
    bool acNormalLogged = false;
};

}  // namespace lumora
