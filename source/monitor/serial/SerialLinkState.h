#pragma once

#include <QString>

#include "BatteryBlocks.h"
#include "SerialIdentification.h"
#include "SerialStatusReply.h"

namespace lumora {

// The program-wide state of the serial link: what the identification read learnt of the UPS,
// the live values of the last status reply, the flags of the link chain and the latches of the
// status evaluation. The alarm, shutdown and schedule windows set the AC-failure latches too.
struct SerialLinkState {
    // From the last accepted identification read; kept across link losses. A unit whose
    // identification cannot be read is monitored with both unknown (identified false).
    bool identified = false;
    SerialIdentity identity;
    SerialRating rating;
    bool TemperatureSupported = false;
    // The battery's 12 V blocks, learnt from the readings while no rating gives them.
    BatteryBlocks batteryBlocks;

    // The live values as the last status replies left them.
    SerialUpsStatus status;

    // Link chain.
    bool InfoReplyPending = false;    // "I", "F", "P" went out; the reader takes their replies
    bool StatusReplyPending = false;  // "Q1" went out; the reader takes its reply
    bool SerialLinkUp = false;        // a UPS was read since the last link-loss records
    bool UpsConnected = false;        // a UPS answers: identified, or with whole status lines
    int BadReplyCount = 0;            // bad status replies in a row; a whole one ends the row

    // Status evaluation latches.
    bool BatteryLowAlarmed = false;  // the present low-battery episode has been raised
    bool AcFailCounted = false;      // the present outage is in today's "AC Fail" count
    bool AcFailAlarmArmed = false;   // no new AC-failure delay is to be armed
    bool AcFailAlarmRaised = false;  // the delay was armed for this outage: its end gets a notice
};

}  // namespace lumora
