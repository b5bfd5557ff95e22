/*
 * Feeds randomly built and damaged UPS replies to the status and identification decoders and
 * checks that the results keep to their ranges and forms. ReplyMaker draws its choices from one
 * seeded generator, so the order of calls decides the data. Each test builds a well-formed reply,
 * lets noise() damage it or leave it as it is, and decodes the outcome. The status test carries
 * its state from round to round, so a reply is cut against whatever the earlier ones left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SerialReplies.h"
#include "TextForms.h"
#include "serial/SerialIdentification.h"

using namespace lumora;
using lumora::test::IdentificationFields;
using lumora::test::StatusFields;

namespace {

// Replies as a UPS on a noisy line might send them: random bytes, bytes from the protocol's own
// alphabet, well-formed replies cut short, changed in a few places, or followed by junk.
class ReplyMaker {
public:
    // The same seed gives the same replies, so a failing iteration can be run again. The standard
    // leaves the distribution's algorithm open, so another standard library may produce other
    // replies from this seed.
    explicit ReplyMaker(unsigned seed) : random_(seed) {}

    // Gives 0 to n - 1. The distribution needs its lower bound no greater than its upper one, so n
    // must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    QByteArray bytes(int length, bool protocolAlphabet) {
        static const QByteArray alphabet = "0123456789. ()#\r\nNAK-+";
        QByteArray out;
        for (int i = 0; i < length; ++i) {
            // below(256) also yields the zero byte; QByteArray keeps it, so a reply may have zeros
            // in its middle.
            out += protocolAlphabet ? alphabet[below(int(alphabet.size()))] : char(below(256));
        }
        return out;
    }
    // One character in six is a point, a minus or a blank instead of a digit. A field of five is
    // therefore all digits in (5/6)^5, about 40 percent, of the draws.
    QByteArray digits(int width) {
        QByteArray out;
        for (int i = 0; i < width; ++i)
            out += below(6) == 0 ? ".- "[below(3)] : char('0' + below(10));
        return out;
    }
    QByteArray mutate(QByteArray reply) {
        // Makes one to three edits. The position is drawn anew from the current size because
        // inserting and removing change it, and the loop ends early on an empty reply, for which
        // below(0) would have no valid range.
        for (int n = 1 + below(3); n > 0 && !reply.isEmpty(); --n) {
            const int at = below(int(reply.size()));
            switch (below(3)) {
                case 0:
                    reply[at] = char(below(256));
                    break;
                case 1:
                    reply.insert(at, char(below(256)));
                    break;
                default:
                    reply.remove(at, 1);
                    break;
            }
        }
        return reply;
    }
    // The fields keep the widths of StatusFields, so the reply is 47 bytes long whatever
    // characters are drawn. The fault field stays at its default.
    QByteArray statusReply() {
        StatusFields f;
        f.input = digits(5);
        f.output = digits(5);
        f.load = digits(3);
        f.frequency = digits(4);
        f.battery = digits(4);
        f.temperature = digits(4);
        // The default already holds eight bits; without clearing, the loop would append to them
        // and make sixteen.
        f.bits.clear();
        for (int i = 0; i < 8; ++i) f.bits += char('0' + below(2));
        return f.reply();
    }
    QByteArray identificationRead() {
        IdentificationFields f;
        static const QByteArray volts[] = {"220.0", "120.0", "090.0", "280.0", "150.0"};
        static const QByteArray batteries[] = {"24.00", "12.00", "36.00", "96.00", "00.00"};
        // Two times in three the value comes from the table, whose entries pass the decoder's
        // rating test. Random digits alone would seldom get a reply accepted.
        f.voltage = below(3) ? volts[below(5)] : digits(5);
        f.current = digits(3);
        f.battery = below(3) ? batteries[below(5)] : digits(5);
        f.probe = below(2) ? "NA\rNA\rNA\r" : bytes(below(12), true);
        return f.read();
    }
    QByteArray noise(const QByteArray& wellFormed) {
        switch (below(6)) {
            case 0:
                return bytes(below(120), false);
            case 1:
                return bytes(below(120), true);
            case 2:
                // The + 1 lets the cut keep anything from no bytes up to the full reply.
                return wellFormed.left(below(int(wellFormed.size()) + 1));
            case 3:
                return mutate(wellFormed);
            case 4:
                return wellFormed + bytes(below(80), below(2));
            default:
                return wellFormed;
        }
    }
    double ratedBattery() {
        // The entries are multiples of 6, as the identification decoder demands. Zero, negative
        // and very large ratings are among them, and the battery level must stay within 0 to 100
        // percent for those too.
        static const double rated[] = {0, 6, 12, 18, 24, 30, 36, 48, 96, -6, -12, 99996};
        return rated[below(int(std::size(rated)))];
    }

private:
    // Advances with each draw, so one more draw anywhere changes the replies that follow it.
    std::mt19937 random_;
};

// Every member is either the previous value or a well-formed new one.
void expectInRange(const SerialUpsStatus& s, const SerialUpsStatus& previous) {
    EXPECT_GE(s.SerialBatteryLevel, 0.0);
    EXPECT_LE(s.SerialBatteryLevel, 100.0);
    for (double v : {s.SerialInputVoltage, s.SerialOutputVoltage, s.SerialBatteryVoltage,
                     s.SerialBatteryLevel, s.SerialTemperature}) {
        EXPECT_TRUE(std::isfinite(v));
    }
    for (int bit : {s.AcFailBit, s.BatteryLowBit, s.BypassBit, s.UpsFaultBit, s.OffLineBit,
                    s.SelfTestBit, s.ShutdownBit, s.BeeperBit}) {
        // A damaged reply can carry any digit in a bit's place, so 0 to 9 is accepted here and not
        // just 0 and 1.
        EXPECT_GE(bit, 0);
        EXPECT_LE(bit, 9);
    }
    // The form is tested only when the text has changed, since an unchanged one may still be the
    // initial value. A new one is "0V" or has four characters, such as "230V".
    if (s.InputVoltageText != previous.InputVoltageText) {
        EXPECT_TRUE(s.InputVoltageText == "0V" ||
                    (s.InputVoltageText.size() == 4 && s.InputVoltageText.endsWith('V')));
    }
    if (s.LoadText != previous.LoadText) {
        EXPECT_TRUE(s.LoadText.endsWith('%') && s.LoadText.size() <= 4);
    }
    if (s.FrequencyText != previous.FrequencyText) {
        EXPECT_TRUE(s.FrequencyText == "0 HZ" ||
                    (s.FrequencyText.size() == 6 && s.FrequencyText.endsWith("HZ")));
    }
    if (s.BatteryLevelText != previous.BatteryLevelText) {
        EXPECT_TRUE(s.BatteryLevelText.endsWith('%') && s.BatteryLevelText.size() <= 5)
            << s.BatteryLevelText.toStdString();
    }
    if (s.TemperatureText != previous.TemperatureText && s.TemperatureText != "N/A") {
        EXPECT_TRUE(s.TemperatureText.contains(" F (") && s.TemperatureText.endsWith(" C)"));
    }
}

}  // namespace

TEST(SerialReplyFuzz, StatusCutStaysInsideTheReplyAndInRange) {
    ReplyMaker make(20260307);
    SerialUpsStatus state;
    for (int i = 0; i < 30000; ++i) {
        const QByteArray wellFormed = make.statusReply();
        const QByteArray reply = make.noise(wellFormed);
        const bool sensor = make.below(4) != 0;
        const double rated = make.ratedBattery();
        SCOPED_TRACE(testing::Message() << "iteration " << i << ": " << reply.toHex().data());

        BatteryBlocks blocks;
        const StatusReplyCut cut = cutStatusReply(reply, state, blocks, rated, sensor);
        if (!cut.isWhole()) {
            // A reply that is not whole must leave the previous state untouched, with no field
            // taken over from the part that did arrive.
            ASSERT_EQ(cut.values, state);
        } else {
            // A whole line is 47 bytes up to its carriage return, 48 with one blank in front.
            const qsizetype cr = reply.indexOf('\r');
            ASSERT_EQ(cr + 1, reply.startsWith(' ') ? 48 : 47);
        }
        if (cut.temperatureTaken) {
            ASSERT_TRUE(sensor);
        }
        expectInRange(cut.values, state);

        // Whatever follows the closing carriage return changes nothing.
        const QByteArray trailed = wellFormed + make.bytes(1 + make.below(60), make.below(2));
        // Each cut gets its own fresh blocks, so nothing the first call leaves in them can
        // influence the second.
        BatteryBlocks first, second;
        ASSERT_EQ(cutStatusReply(trailed, state, first, rated, sensor).values,
                  cutStatusReply(wellFormed, state, second, rated, sensor).values);
        state = cut.values;
        // A failed EXPECT does not end the test, so the loop stops here rather than repeat the
        // failure for thousands of rounds.
        if (HasFailure()) return;
    }
}

TEST(SerialReplyFuzz, IdentificationDecodeStaysInsideTheReplyAndInRange) {
    ReplyMaker make(4711);
    int accepted = 0;
    for (int i = 0; i < 30000; ++i) {
        const QByteArray wellFormed = make.identificationRead();
        const QByteArray reply = make.noise(wellFormed);
        SCOPED_TRACE(testing::Message() << "iteration " << i << ": " << reply.toHex().data());

        const IdentificationRead read = decodeIdentificationRead(reply);
        ASSERT_EQ(read.outcome == IdentificationOutcome::TooShort, reply.size() < 30);
        // The sensor answer depends on the length alone: from 30 bytes on there is one, even if
        // the read is then refused for another reason.
        ASSERT_EQ(read.TemperatureSupported.has_value(), reply.size() >= 30);
        if (read.outcome == IdentificationOutcome::Accepted) {
            ++accepted;
            const double v = read.rating.RatedVoltage;
            EXPECT_TRUE((v >= 90 && v <= 150) || (v >= 180 && v <= 280)) << v;
            // The rounded value must be a multiple of 6: 23.5 rounds to 24 and passes, 22.5 rounds
            // to 22 and does not.
            EXPECT_EQ(roundHalfEven(read.rating.RatedBatteryVoltage) % 6, 0);
            EXPECT_LE(read.rating.RatedCurrent.size(), 22);
            EXPECT_LE(read.identity.UpsManufacturer.size(), 15);
            EXPECT_LE(read.identity.UpsModel.size(), 10);
            EXPECT_LE(read.identity.UpsVersion.size(), 10);

            // Blanks in front change nothing but where the columns start.
            const IdentificationRead shifted =
                decodeIdentificationRead(QByteArray(1 + make.below(4), ' ') + reply);
            EXPECT_EQ(shifted.outcome, IdentificationOutcome::Accepted);
            EXPECT_EQ(shifted.identity.UpsManufacturer, read.identity.UpsManufacturer);
            EXPECT_EQ(shifted.rating.RatedBatteryVoltage, read.rating.RatedBatteryVoltage);
        } else {
            // A refused read hands out no half-filled identity or rating.
            EXPECT_TRUE(read.identity.UpsManufacturer.isEmpty());
            EXPECT_TRUE(read.rating.RatedCurrent.isEmpty());
        }
        if (HasFailure()) return;
    }
    // The generator must reach the accepting road too, or the checks above prove little.
    EXPECT_GT(accepted, 1000);
}
