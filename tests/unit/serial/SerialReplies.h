/*
 * Joins field values into the replies a UPS sends, so a test can change one field and leave the
 * rest well formed. Fields go in as they stand: one of another width moves whatever follows it.
 * PrintTo makes failed comparisons of a status readable.
 */
#pragma once

#include <QByteArray>
#include <ostream>

#include "serial/SerialStatusReply.h"

// Well-formed UPS replies to build test cases from.
namespace lumora::test {

// "(" and the eight fields and a carriage return: 47 bytes when every field has its width.
struct StatusFields {
    // The eight fields take 38 characters; seven blanks, the "(" and the carriage return bring the
    // reply to 47.
    QByteArray input = "230.4";
    QByteArray fault = "230.4";
    QByteArray output = "220.0";
    QByteArray load = "045";
    QByteArray frequency = "50.0";
    QByteArray battery = "27.0";
    QByteArray temperature = "25.0";
    QByteArray bits = "00001000";

    QByteArray reply() const {
        return "(" + input + ' ' + fault + ' ' + output + ' ' + load + ' ' + frequency + ' ' +
               battery + ' ' + temperature + ' ' + bits + '\r';
    }
};

// The identification reply (39 bytes) and the rating reply (22 bytes) as one read.
struct IdentificationFields {
    QByteArray maker = "ACME POWER     ";  // 15
    QByteArray model = "LX-1000   ";       // 10
    QByteArray version = "V2.31     ";     // 10
    QByteArray voltage = "220.0";
    QByteArray current = "012";
    QByteArray battery = "24.00";
    QByteArray frequency = "50.0";
    QByteArray probe = "NA\rNA\rNA\r";

    QByteArray identification() const { return "#" + maker + ' ' + model + ' ' + version + '\r'; }
    QByteArray rating() const {
        return "#" + voltage + ' ' + current + ' ' + battery + ' ' + frequency + '\r';
    }
    // With the default widths the rating starts at offset 39 and the probe replies at 61.
    QByteArray read() const { return identification() + rating() + probe; }
};

}  // namespace lumora::test

namespace lumora {
// GoogleTest finds this through the namespace of its argument, which is why it stands in lumora
// and not in lumora::test.
inline void PrintTo(const SerialUpsStatus& s, std::ostream* os) {
    *os << "{in " << s.InputVoltageText.toStdString() << '/' << s.SerialInputVoltage << ", out "
        << s.OutputVoltageText.toStdString() << '/' << s.SerialOutputVoltage << ", load "
        << s.LoadText.toStdString() << ", freq " << s.FrequencyText.toStdString() << ", batt "
        << s.SerialBatteryVoltage << "V " << s.BatteryLevelText.toStdString() << '/'
        << s.SerialBatteryLevel << ", temp " << s.TemperatureText.toStdString() << '/'
        << s.SerialTemperature << ", bits " << s.AcFailBit << s.BatteryLowBit << s.BypassBit
        << s.UpsFaultBit << s.OffLineBit << s.SelfTestBit << s.ShutdownBit << s.BeeperBit << '}';
}
}  // namespace lumora
