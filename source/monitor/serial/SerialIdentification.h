#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace lumora {

// Maker, model and version as the UPS sends them in its identification reply, untrimmed.
struct SerialIdentity {
    QString UpsManufacturer;  // 15 characters
    QString UpsModel;         // 10 characters
    QString UpsVersion;       // 10 characters
};

// The rating reply's values; the rated frequency is read past and not kept.
struct SerialRating {
    double RatedVoltage = 0;         // volts, 90 to 150 or 180 to 280
    QString RatedCurrent;            // amperes, as text without two leading zeros
    double RatedBatteryVoltage = 0;  // volts, a whole multiple of 6 once rounded
};

// What one read after the identification sequence ("I", "F", "P" x3) amounts to.
enum class IdentificationOutcome {
    TooShort,           // fewer than 30 characters: no answer, the link is lost
    Unanswered,         // no "#" among the first 61 characters: ask again
    RatingRejected,     // the UPS answers, but its rating fails a test
    Accepted,           // identity and rating taken
    NotIdentification,  // a "#" came, but the text does not begin with it: nothing decoded
};

struct IdentificationRead {
    IdentificationOutcome outcome = IdentificationOutcome::TooShort;
    // Decided for every read of 30 characters or more, also when the rating is rejected later.
    std::optional<bool> TemperatureSupported;
    // Set only when the outcome is Accepted, so values of an earlier link never pass for new ones.
    SerialIdentity identity;
    SerialRating rating;
};

// The whole text of one read after the identification sequence: the identification reply, the
// rating reply right behind it (characters 40 to 61) and the probe replies. Blanks in front of
// the "#" are line noise and are dropped before the columns are counted.
IdentificationRead decodeIdentificationRead(QByteArrayView reply);

// The 22-character rating reply ("#VVV.V CCC BB.BB FF.F" and a carriage return; the "#" may be
// missing). Nothing when a field is missing or fails its test.
std::optional<SerialRating> decodeRatingReply(QByteArrayView rating);

// The temperature-sensor probe: the last three characters of the whole read, blanks stripped; a
// first character "N" means no sensor. Bytes behind the last carriage return are not part of any
// reply and are not counted. A UPS that does not answer the probe leaves the end of its rating
// reply there, which counts as a sensor present.
bool temperatureSensorPresent(QByteArrayView reply);

}  // namespace lumora
