#pragma once

#include <QByteArray>

namespace lumora {

// The four queries of the serial line protocol. Each goes out as its letters and one carriage
// return, no line feed, in one write.
enum class SerialQuery {
    Identification,    // "I": "#", maker, model, version
    Rating,            // "F": rated voltage, current, battery voltage, frequency
    TemperatureProbe,  // "P": whether the UPS has a temperature sensor
    Status,            // "Q1": the live values and the eight status bits
};

QByteArray serialQueryBytes(SerialQuery query);

// The gaps of the identification sequence, which the UPS needs between the queries, and the wait
// from the last query of a sequence to the read of its replies.
inline constexpr qint64 kIdentificationToRatingMs = 2000;
inline constexpr qint64 kRatingToProbeMs = 300;
inline constexpr qint64 kQueryToReadMs = 1000;
// The probe goes out this many times back to back; only the tail of the replies is read.
inline constexpr int kTemperatureProbeRepeats = 3;

}  // namespace lumora
