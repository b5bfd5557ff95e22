#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

#include "BatteryBlocks.h"

namespace lumora {

// The serial set of the live UPS values, as the status reply leaves them. A field that fails its
// test leaves its members as they were, so the members always hold the last good reading.
struct SerialUpsStatus {
    QString InputVoltageText;  // "220V", or "0V"
    double SerialInputVoltage = 0;
    QString OutputVoltageText;  // same form as the input voltage
    double SerialOutputVoltage = 0;
    QString SerialLoadPercent;  // "45": the field without two leading zeros
    QString LoadText;           // "45%"
    QString FrequencyText;      // "50.0HZ", or "0 HZ"
    QString SerialFrequency;    // "50.0": the field as sent
    double SerialBatteryVoltage = 0;
    double SerialBatteryLevel = 0;  // percent, 0 to 100
    QString BatteryLevelText;       // "56.2%", "100%", "0.0%"
    double SerialTemperature = 0;   // degrees Celsius
    QString TemperatureText;        // "77.0 F (25.0 C)", or "N/A" without a sensor

    // The status bits b7 to b0, each the digit sent (a character that is not a digit gives 0).
    int AcFailBit = 0;      // utility power failed
    int BatteryLowBit = 0;  // battery low
    int BypassBit = 0;      // 1: voltage regulation, 0: the line passes unregulated
    int UpsFaultBit = 0;    // UPS fault
    int OffLineBit = 0;     // stand-by (off-line) type
    int SelfTestBit = 0;    // self-test running
    int ShutdownBit = 0;    // shutdown active
    int BeeperBit = 0;      // beeper on

    bool operator==(const SerialUpsStatus&) const = default;
};

// What a read after "Q1" holds.
enum class StatusLine {
    Whole,       // a status line of the whole layout: its values and bits were taken
    Unfinished,  // begun, but no carriage return yet: the rest may still be on its way
    Bad,         // anything else, nothing at all included: nothing was taken from it
};

struct StatusReplyCut {
    StatusLine line = StatusLine::Bad;
    // True when a temperature was taken, so the temperature label is to show TemperatureText.
    // A line from a unit with a sensor whose temperature field holds no number takes none: the
    // temperature then shows as for a unit without a sensor.
    bool temperatureTaken = false;
    SerialUpsStatus values;

    bool isWhole() const { return line == StatusLine::Whole; }
};

// Reads one "Q1" reply into the live values, starting from the previous ones.
//
// The line ends at its first carriage return; what follows it (a line feed, part of another
// reply) is not part of it. Only a line of the whole layout is read (readUpsStatusLine); a field
// in it that holds no number leaves its members as they were. The battery level is counted in
// the blocks that `blocks` gives for the rated battery voltage (0 when none is known).
StatusReplyCut cutStatusReply(QByteArrayView reply, const SerialUpsStatus& previous,
                              BatteryBlocks& blocks, double RatedBatteryVoltage,
                              bool TemperatureSupported);

// The battery charge from the voltage of the whole battery and its number of 12-volt blocks (at
// least one): above 14 V a block is full, below 10 V empty, linear between.
struct BatteryLevelReading {
    double level = 0;  // SerialBatteryLevel
    QString text;      // BatteryLevelText
};
// The level as shown: its decimal digits cut to four characters, or with ".0" when they are one
// or two, then "%": 56.25 gives "56.2%", 7 gives "7.0%", 100 gives "100%", 0 gives "0.0%".
QString batteryLevelText(double level);
BatteryLevelReading batteryLevelFromVoltage(double volts, int blocks);

}  // namespace lumora
