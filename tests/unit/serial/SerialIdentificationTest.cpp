/*
 * Checks the bytes of the serial queries and the decoding of the read that answers them with
 * identity, rating and temperature probe. Most tests take the default IdentificationFields, change
 * one field or the bytes around it, and compare the outcome. The expected outcomes show an order
 * of tests: length first, then the search for "#", then its place, then the rating. The sensor
 * answer needs only the length test, so it is there for a refused rating as well.
 */
#include <gtest/gtest.h>

#include "SerialReplies.h"
#include "serial/SerialIdentification.h"
#include "serial/SerialQueries.h"

using namespace lumora;
using lumora::test::IdentificationFields;
using Outcome = IdentificationOutcome;

namespace {

// Applies the change to a fresh set of defaults, so no test sees another's edits. The parameter is
// a plain function pointer, which a lambda converts to only if it captures nothing.
IdentificationFields with(void (*change)(IdentificationFields&)) {
    IdentificationFields f;
    change(f);
    return f;
}

}  // namespace

TEST(SerialQueries, EveryQueryIsItsLettersAndOneCarriageReturn) {
    // Comparing two QByteArrays covers their length too, so a line feed after the carriage return
    // would fail the test.
    EXPECT_EQ(serialQueryBytes(SerialQuery::Identification), QByteArray("I\r"));
    EXPECT_EQ(serialQueryBytes(SerialQuery::Rating), QByteArray("F\r"));
    EXPECT_EQ(serialQueryBytes(SerialQuery::TemperatureProbe), QByteArray("P\r"));
    EXPECT_EQ(serialQueryBytes(SerialQuery::Status), QByteArray("Q1\r"));
}

TEST(SerialIdentification, WellFormedReadGivesIdentityRatingAndSensor) {
    // The default read is 39 bytes of identification, 22 of rating and 9 of probe replies, 70 in
    // all.
    const IdentificationRead read = decodeIdentificationRead(IdentificationFields().read());
    ASSERT_EQ(read.outcome, Outcome::Accepted);
    EXPECT_EQ(read.identity.UpsManufacturer, "ACME POWER     ");  // untrimmed
    EXPECT_EQ(read.identity.UpsModel, "LX-1000   ");
    EXPECT_EQ(read.identity.UpsVersion, "V2.31     ");
    EXPECT_EQ(read.rating.RatedVoltage, 220.0);
    // The current stays text, with the leading zero of "012" dropped, while the two voltages
    // become numbers.
    EXPECT_EQ(read.rating.RatedCurrent, "12");
    EXPECT_EQ(read.rating.RatedBatteryVoltage, 24.0);
    EXPECT_EQ(read.TemperatureSupported, std::optional<bool>(false));
}

TEST(SerialIdentification, AcceptanceTable) {
    const QByteArray good = IdentificationFields().read();
    // With 61 characters in front the "#" is the 62nd and out of reach; left(60) below moves it to
    // the 61st, the last place where it is seen.
    const QByteArray noHash(61, 'x');
    struct Case {
        const char* name;
        QByteArray read;
        Outcome outcome;
    };
    // Several rows sit on either side of a limit. The first 29 characters of a good read already
    // begin with "#", yet the length test comes first and gives TooShort; one more character gets
    // as far as the rating. A blank after the "#" is not skipped as leading blanks are: it moves
    // the columns by one, so the rating no longer starts where it is expected.
    const Case cases[] = {
        {"empty", "", Outcome::TooShort},
        {"29 characters", good.left(29), Outcome::TooShort},
        {"30 characters pass the length test", good.left(30), Outcome::RatingRejected},
        {"30 characters without #", QByteArray(30, 'x'), Outcome::Unanswered},
        {"# at the 62nd character is not seen", noHash + "#" + good, Outcome::Unanswered},
        {"# at the 61st character is seen", noHash.left(60) + "#" + good,
         Outcome::NotIdentification},
        {"# not in front", "ABC" + good, Outcome::NotIdentification},
        {"one leading blank", " " + good, Outcome::Accepted},
        {"two leading blanks", "  " + good, Outcome::Accepted},
        {"five leading blanks", "     " + good, Outcome::Accepted},
        {"blank after #", "# " + good.mid(1), Outcome::RatingRejected},
        {"no rating reply", IdentificationFields().identification(), Outcome::RatingRejected},
        {"rating cut before its last blank",
         IdentificationFields().identification() + "#220.0 012 24.00", Outcome::RatingRejected},
        {"identification and rating without probe",
         IdentificationFields().identification() + IdentificationFields().rating(),
         Outcome::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeIdentificationRead(c.read).outcome, c.outcome);
    }
}

TEST(SerialIdentification, RatedVoltageAndBatteryVoltageTests) {
    // The rated voltage lies in one of the two mains ranges; the rated battery voltage rounds
    // (a half to the even neighbour) to whole 6-volt steps.
    struct Case {
        // Pointers to members let one loop set either field and then compare the value that
        // belongs to it.
        QByteArray IdentificationFields::*field;
        double SerialRating::*value;
        QByteArray text;
        bool accepted;
    };
    const auto volts = [](QByteArray text, bool accepted) {
        return Case{&IdentificationFields::voltage, &SerialRating::RatedVoltage, text, accepted};
    };
    const auto battery = [](QByteArray text, bool accepted) {
        return Case{&IdentificationFields::battery, &SerialRating::RatedBatteryVoltage, text,
                    accepted};
    };
    // The texts are all five characters wide, so a refusal comes from the content and not from
    // moved columns. For the battery, 23.50 rounds to 24 and 12.01 to 12, both multiples of 6,
    // while 13.60 gives 14 and 22.50 gives 22. Zero counts as a multiple. "2e2" would be 200 volts
    // if exponents were read, and must still be refused.
    const Case cases[] = {
        volts("090.0", true),    volts("150.0", true),    volts("180.0", true),
        volts("280.0", true),    volts("120.0", true),    volts("230.0", true),
        volts("089.9", false),   volts("150.5", false),   volts("160.0", false),
        volts("179.0", false),   volts("281.0", false),   volts("     ", false),
        volts("-220.", false),   volts("22O.0", false),   volts("2.2.0", false),
        volts("2e2  ", false),   battery("24.00", true),  battery("36.00", true),
        battery("00.00", true),  battery("23.50", true),  battery("96.00", true),
        battery("06.00", true),  battery("12.01", true),  battery("13.60", false),
        battery("22.50", false), battery("     ", false), battery("ab.cd", false),
        battery("24,00", false),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        IdentificationFields f;
        // The dot binds tighter than the member pointer operator, so this reads as f.*(c.field).
        f.*c.field = c.text;
        const IdentificationRead read = decodeIdentificationRead(f.read());
        EXPECT_EQ(read.outcome, c.accepted ? Outcome::Accepted : Outcome::RatingRejected);
        if (c.accepted) {
            // Rounding serves the test for 6-volt steps only: the value handed out is the one that
            // was sent, so "23.50" gives 23.5 and not 24.
            EXPECT_EQ(read.rating.*c.value, c.text.toDouble());
        }
    }
}

TEST(SerialIdentification, RatedCurrentLosesUpToTwoLeadingZeros) {
    // At most two zeros go, so the last digit of a three-character field always remains: "000"
    // becomes "0" and not an empty text. Zeros further back stay, as in "100" and "050".
    const std::pair<QByteArray, QString> cases[] = {
        {"012", "12"}, {"007", "7"}, {"000", "0"}, {"100", "100"}, {"050", "50"}, {"1.5", "1.5"},
    };
    for (const auto& [field, text] : cases) {
        IdentificationFields f;
        f.current = field;
        const IdentificationRead read = decodeIdentificationRead(f.read());
        ASSERT_EQ(read.outcome, Outcome::Accepted) << field.toStdString();
        EXPECT_EQ(read.rating.RatedCurrent, text);
    }
}

TEST(SerialIdentification, LeadingBlanksDoNotShiftTheColumns) {
    // A UPS that puts a blank in front of its reply was refused: the rating was then read one
    // column late, beginning with the carriage return of the identification reply.
    const IdentificationRead plain = decodeIdentificationRead(IdentificationFields().read());
    // The result for each number of blanks is compared with the read that has none, so the count
    // must not matter.
    for (int blanks : {1, 2, 3, 7}) {
        SCOPED_TRACE(blanks);
        const IdentificationRead read =
            decodeIdentificationRead(QByteArray(blanks, ' ') + IdentificationFields().read());
        ASSERT_EQ(read.outcome, Outcome::Accepted);
        EXPECT_EQ(read.identity.UpsManufacturer, plain.identity.UpsManufacturer);
        EXPECT_EQ(read.identity.UpsVersion, plain.identity.UpsVersion);
        EXPECT_EQ(read.rating.RatedVoltage, plain.rating.RatedVoltage);
        EXPECT_EQ(read.rating.RatedCurrent, plain.rating.RatedCurrent);
        EXPECT_EQ(read.rating.RatedBatteryVoltage, plain.rating.RatedBatteryVoltage);
    }
    // A variant that would accept 160 volts or a battery field that is no number never runs.
    IdentificationFields f = with([](IdentificationFields& f) { f.voltage = "160.0"; });
    // Skipping blanks must not loosen the rating test: 160 volts lies between the two mains ranges
    // and stays refused.
    EXPECT_EQ(decodeIdentificationRead("    " + f.read()).outcome, Outcome::RatingRejected);
    f = with([](IdentificationFields& f) { f.battery = "xx.xx"; });
    EXPECT_EQ(decodeIdentificationRead("    " + f.read()).outcome, Outcome::RatingRejected);
}

TEST(SerialIdentification, TemperatureProbe) {
    struct Case {
        const char* name;
        QByteArray probe;
        bool present;
    };
    // In these rows an N code means that there is no sensor; the other tails, no answer at all
    // among them, count as a sensor. A line feed or the start of one more reply at the very end
    // must not hide the N code before it.
    const Case cases[] = {
        {"N code", "NA\rNA\rNA\r", false},
        {"blank before N", " N\r N\r N\r", false},
        {"sensor code", "OK\rOK\rOK\r", true},
        {"no answer: end of the rating reply", "", true},
        {"only blanks in the tail", "   ", true},
        {"line feed after the last reply", "NA\rNA\rNA\r\n", false},
        {"a late partial reply after the last one", "NA\rNA\rNA\rN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdentificationFields f;
        f.probe = c.probe;
        const IdentificationRead read = decodeIdentificationRead(f.read());
        EXPECT_EQ(read.TemperatureSupported, std::optional<bool>(c.present));
        // The function on its own and the full decoder must agree on the same bytes.
        EXPECT_EQ(temperatureSensorPresent(f.read()), c.present);
    }
    // Decided before the rating test, so it holds for a rejected read too; not for a short one.
    IdentificationFields bad = with([](IdentificationFields& f) { f.voltage = "999.9"; });
    const IdentificationRead rejected = decodeIdentificationRead(bad.read());
    EXPECT_EQ(rejected.outcome, Outcome::RatingRejected);
    EXPECT_EQ(rejected.TemperatureSupported, std::optional<bool>(false));
    // Three bytes are too few to decide, so there is no value at all, which differs from false
    // even though the text holds an N code.
    EXPECT_FALSE(decodeIdentificationRead("NA\r").TemperatureSupported.has_value());
}

TEST(SerialIdentification, RatingReplyAlone) {
    // A rating without an identification in front, as the answer to its own query. The current
    // loses its zeros here too, so "007" gives "7".
    const std::optional<SerialRating> rating = decodeRatingReply("#120.0 007 36.00 60.0\r");
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->RatedVoltage, 120.0);
    EXPECT_EQ(rating->RatedCurrent, "7");
    EXPECT_EQ(rating->RatedBatteryVoltage, 36.0);
    EXPECT_TRUE(decodeRatingReply("120.0 007 36.00 60.0\r"));     // without its "#"
    EXPECT_FALSE(decodeRatingReply("#120.0 007 36.00"));          // battery field not closed
    EXPECT_FALSE(decodeRatingReply("#120.0  007 36.00 60.0\r"));  // double blank: empty field
    // Input with no fields gives no rating instead of one filled with zeros.
    EXPECT_FALSE(decodeRatingReply(""));
    EXPECT_FALSE(decodeRatingReply("#"));
}
