#pragma once

#include <QByteArray>
#include <optional>

namespace lumora::sim {

// Everything the simulated UPS reports. The defaults are a healthy 230 V unit on utility power.
struct UpsState {
    // Measured values of the status line.
    double inputVoltage = 230.0;
    double faultVoltage = 230.0;
    double outputVoltage = 230.0;
    int loadPercent = 34;
    double frequency = 50.0;
    double batteryVoltage = 27.4;
    double temperature = 25.0;
    bool sensorPresent = true;

    // The eight status bits, b7 to b0.
    bool utilityFail = false;  // b7
    bool batteryLow = false;   // b6
    bool regulating = false;   // b5: false = the line passes through the bypass, true = boost/buck
    bool upsFault = false;     // b4
    bool standby = false;      // b3: stand-by (line-interactive) type
    bool selfTest = false;     // b2
    bool shutdownActive = false;  // b1
    bool beeper = false;          // b0

    // Identity and rating.
    QByteArray maker = "LUMORA POWER";
    QByteArray model = "LX-1000";
    QByteArray version = "2.10";
    double ratedVoltage = 230.0;
    int ratedCurrent = 10;
    double ratedBatteryVoltage = 24.0;
    double ratedFrequency = 50.0;

    // The USB device kind the library opens it as (1 or 2).
    int deviceKind = 1;
};

// Disturbances of the link that tests ask for.
struct ReplyFaults {
    bool answering = true;     // false: the UPS sends nothing at all
    int garbageReplies = 0;    // the next n replies are line noise
    int truncatedReplies = 0;  // the next n replies are cut to half their length
    int delayMs = 0;           // every reply comes this late
    // false: replies end with no carriage return, as those of units behind some USB bridges do.
    bool carriageReturn = true;
    // When set, the status, identification and rating queries are answered with these bytes, as
    // units that send other shapes of reply do. The serial line gets them exactly (no carriage
    // return added); over USB the monitor gets what the library makes of them (orv::q1Reply: up
    // to the first carriage return, or all of it without one, zero bytes dropped).
    std::optional<QByteArray> rawStatusReply;
    std::optional<QByteArray> rawIdentityReply;
    std::optional<QByteArray> rawRatingReply;
};

// The last shutdown command the UPS accepted.
struct ShutdownOrder {
    double delayMinutes = 0;
    double restoreMinutes = -1;  // -1: none given
};

}  // namespace lumora::sim
