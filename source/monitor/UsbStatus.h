#pragma once

#include <QByteArray>
#include <QString>

#include "BatteryBlocks.h"
#include "RecordStores.h"

namespace lumora {

// How the USB library opened the UPS. The values are the ones the rest of the program compares
// against: -1 for a kind-2 device, 0 for kind 1.
enum class UsbDeviceKind { Kind1 = 0, Kind2 = -1 };

// The program-wide state of the USB link: what the handshake learnt of the UPS, the live values
// of the last good status line (as display texts, the way the records store them), and the
// latches and counters of the status evaluation.
struct UsbStatus {
    // From the connect handshake; kept until the next accepted handshake changes them.
    UsbDeviceKind deviceKind = UsbDeviceKind::Kind1;
    double ratedVoltage = 0;
    double ratedBatteryVoltage = 0;
    bool temperatureAvailable = false;

    // Display state: the number of 12 V blocks of the battery, and where it comes from.
    int batteryBlocks = 0;
    BatteryBlocks battery;

    // Live values of the last good status line.
    QString inputVoltage;
    QString outputVoltage;
    QString loadPercent;
    QString frequency;
    QString batteryVoltage;
    QString temperatureC;
    QString temperatureF;
    // The last line gave a temperature from the sensor; a field with no number ("--.-") shows
    // as a unit without a sensor does.
    bool temperatureRead = false;
    QString batteryLevelText;
    bool batteryLow = false;

    // Evaluation state.
    bool acFailLatch = false;       // the utility had failed at the previous good poll
    bool batteryLowLatch = false;   // the battery was low at the end of the previous poll
    bool upsConnected = false;      // a good line was evaluated since the last link loss
    int acFailDelay = 0;            // seconds from the failure edge to the AC-failure alarm
    int acShow = 0;                 // ticks of T_acfail since the failure edge
    double specialShutFlag = 0;     // [Schema] SchemaSpecialShutFlag as read by the last poll
    double everyShutFlag = 0;       // [Schema] SchemaEveryShutFlag as read by the last poll

    // The exchange buffers the library writes into; shared with the self-test commands.
    QByteArray deviceReply;
    QByteArray deviceResult;
    QByteArray commandAck;

    HistoryValues::UsbTexts historyTexts() const {
        return {inputVoltage, outputVoltage, loadPercent, batteryLevelText,
                frequency,    temperatureF,  temperatureC};
    }
};

}  // namespace lumora
