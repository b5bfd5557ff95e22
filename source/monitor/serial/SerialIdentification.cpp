#include "SerialIdentification.h"

#include "SerialFields.h"
#include "TextForms.h"

namespace lumora {

namespace {

// Shorter reads are no answer at all.
constexpr qsizetype kShortestAnswer = 30;
// The identification reply (39) and the rating reply (22) that follows it.
constexpr qsizetype kIdentificationAndRating = 61;
constexpr qsizetype kRatingLength = 22;

bool ratedVoltageInRange(double volts) {
    return (volts >= 90 && volts <= 150) || (volts >= 180 && volts <= 280);
}

}  // namespace

std::optional<SerialRating> decodeRatingReply(QByteArrayView rating) {
    QString text = serialReplyText(rating);
    if (text.startsWith(u'#')) text.remove(0, 1);

    // Voltage, current and battery voltage each end at a single blank; a field without its
    // closing blank means the reply is cut short.
    QStringView fields[3];
    qsizetype from = 0;
    for (QStringView& field : fields) {
        const qsizetype blank = text.indexOf(u' ', from);
        if (blank < 0) return std::nullopt;
        field = QStringView(text).sliced(from, blank - from);
        from = blank + 1;
    }

    const std::optional<double> volts = serialFieldNumber(fields[0]);
    if (!volts || !ratedVoltageInRange(*volts)) return std::nullopt;
    const std::optional<double> battery = serialFieldNumber(fields[2]);
    // A battery is made of 6-volt steps; anything else is not a rating.
    if (!battery || roundHalfEven(*battery) % 6 != 0) return std::nullopt;

    SerialRating result;
    result.RatedVoltage = *volts;
    result.RatedCurrent = withoutTwoLeadingZeros(fields[1]);
    result.RatedBatteryVoltage = *battery;
    return result;
}

bool temperatureSensorPresent(QByteArrayView reply) {
    const qsizetype lastCr = reply.lastIndexOf('\r');
    if (lastCr >= 0) reply = reply.first(lastCr + 1);
    QString tail = serialReplyText(reply.last(qMin<qsizetype>(3, reply.size())));
    while (tail.startsWith(u' ')) tail.remove(0, 1);
    return !tail.startsWith(u'N');
}

IdentificationRead decodeIdentificationRead(QByteArrayView reply) {
    IdentificationRead read;
    if (reply.size() < kShortestAnswer) {
        read.outcome = IdentificationOutcome::TooShort;
        return read;
    }
    read.TemperatureSupported = temperatureSensorPresent(reply);

    // Blanks before the "#" would shift every column of both replies.
    qsizetype blanks = 0;
    while (blanks < reply.size() && reply[blanks] == ' ') ++blanks;
    const QByteArrayView text =
        reply.sliced(blanks).first(qMin(kIdentificationAndRating, reply.size() - blanks));

    if (!text.contains('#')) {
        read.outcome = IdentificationOutcome::Unanswered;
        return read;
    }
    if (!text.startsWith('#')) {
        read.outcome = IdentificationOutcome::NotIdentification;
        return read;
    }
    const std::optional<SerialRating> rating =
        decodeRatingReply(text.last(qMin(kRatingLength, text.size())));
    if (!rating) {
        read.outcome = IdentificationOutcome::RatingRejected;
        return read;
    }
    const QString identification = serialReplyText(text);
    read.outcome = IdentificationOutcome::Accepted;
    read.rating = *rating;
    read.identity.UpsManufacturer = identification.mid(1, 15);
    read.identity.UpsModel = identification.mid(17, 10);
    read.identity.UpsVersion = identification.mid(28, 10);
    return read;
}

}  // namespace lumora
