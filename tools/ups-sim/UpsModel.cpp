/*
 * Simulates the UPS behind both links: it holds the state, moves it on with the clock and writes
 * the replies. No timer runs; the time that has passed is applied when a status line is built, the
 * utility or battery-low switch is set, or a shutdown is ordered. Commands enter through answer,
 * which gives nothing when the UPS is mute, returns a scripted reply if one is set, and otherwise
 * executes the command and disturbs its reply. Over USB the bytes then pass through the library's
 * own rule.
 */
#include "UpsModel.h"

#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "Q1Reply.h"

namespace lumora::sim {

namespace {

constexpr qint64 kTenSecondTestMs = 10'000;

// The battery, per 12 V block: full on the float charge, where the low alarm goes with it, and
// empty. On battery it loses 0.15 V a minute under the demo's load (about twenty minutes from
// full to low); on the utility it charges back at a third of that.
constexpr double kBlockFullVolts = 13.7;
// Used as a ceiling by setBatteryLow, not as a trigger: running down past it does not set the
// battery-low bit. From full it is 2.8 V away, and 2.8 / 0.15 is about 19 minutes.
constexpr double kBlockLowVolts = 10.9;
constexpr double kBlockEmptyVolts = 10.0;
constexpr double kBlockDischargeVoltsPerMinute = 0.15;
constexpr double kBlockChargeVoltsPerMinute = 0.05;

// A number in exactly width characters, zero-padded; fewer decimals when it does not fit, the
// largest value that fits when even that fails.
QByteArray fixedField(double value, int width, int decimals) {
    // A minus sign or "nan" would break the column, so such values are shown as zero.
    if (!std::isfinite(value) || value < 0) value = 0;
    // The printf width is only a minimum, hence the size check. With width 5 and one decimal, 230
    // gives "230.0"; 1234.6 gives six characters, so the next round gives "01235"; 123456 never
    // fits and becomes "99999".
    for (int d = decimals; d >= 0; --d) {
        const QByteArray text = QString::asprintf("%0*.*f", width, d, value).toLatin1();
        if (text.size() <= width) return text;
    }
    return QByteArray(width, '9');
}

// Cuts long text as well as padding short text, so the columns after it never move.
QByteArray paddedText(const QByteArray& text, int width) {
    return text.left(width).leftJustified(width, ' ');
}

char bit(bool set) {
    return set ? '1' : '0';
}

// What the USB library delivers of the bytes the UPS sends, by the library's own rule.
std::optional<QByteArray> usbDelivered(const QByteArray& sent) {
    const auto reply = orv::q1Reply(std::string_view(sent.constData(), std::size_t(sent.size())));
    if (!reply) return std::nullopt;
    return QByteArray(reply->data(), qsizetype(reply->size()));
}

}  // namespace

// Counting starts at construction, so the first look does not charge for time before the model
// existed. The clock is kept by reference and must outlive the model.
UpsModel::UpsModel(const Clock& clock) : clock_(clock), batteryCheckedAt_(clock.now()) {}

double UpsModel::batteryBlocks() const {
    // A 24 V battery counts as two blocks. At least one block is assumed, so that a rated voltage
    // of 0 does not turn the full and empty limits into 0 V.
    return std::max(1.0, std::round(state_.ratedBatteryVoltage / 12));
}

// Applies the present mode to the whole time since the last look, which is why the setters call it
// before they change a flag.
void UpsModel::runBattery() {
    const qint64 now = clock_.now();
    const double minutes = double(now - batteryCheckedAt_) / 60'000;
    // Moved on even when no time has passed or the clock went back, so no stretch is counted
    // twice.
    batteryCheckedAt_ = now;
    if (minutes <= 0) return;
    const double blocks = batteryBlocks();
    double& volts = state_.batteryVoltage;
    if (state_.utilityFail) {
        // With its output off the battery carries nothing.
        const double empty = kBlockEmptyVolts * blocks;
        // Two blocks lose 0.15 * 2 * 4 = 1.2 V in four minutes. A voltage already at or below
        // empty is left alone, not lifted to it.
        if (volts > empty && !outputOff_)
            volts = std::max(empty, volts - kBlockDischargeVoltsPerMinute * blocks * minutes);
    } else if (!state_.batteryLow) {
        // Reached only with the battery-low bit clear, so the low voltage that goes with the bit
        // is not charged away while it is set.
        const double full = kBlockFullVolts * blocks;
        if (volts < full)
            volts = std::min(full, volts + kBlockChargeVoltsPerMinute * blocks * minutes);
    }
}

void UpsModel::setUtilityFail(bool failed) {
    // Settles the time so far under the old flag; after the change it would be counted as the
    // wrong mode.
    runBattery();
    // A second "fail" must stop here, or it would save the 0 V input as the line voltage.
    if (failed == state_.utilityFail) return;
    state_.utilityFail = failed;
    if (failed) {
        lineVoltage_ = state_.inputVoltage;
        state_.inputVoltage = 0;
    } else if (state_.inputVoltage == 0) {
        // A nonzero input set during the failure is kept.
        state_.inputVoltage = lineVoltage_;
    }
}

void UpsModel::setBatteryLow(bool low) {
    runBattery();
    state_.batteryLow = low;
    // Only lowers the voltage: two blocks are brought down to 21.8 V at most. Clearing the bit
    // does not raise it again; that is left to recharging.
    if (low)
        state_.batteryVoltage = std::min(state_.batteryVoltage, kBlockLowVolts * batteryBlocks());
}

// Both steps can happen in one call, when the off time and the back time have both passed since
// the last look. While the utility is out the back time stays set, so the output returns at the
// first look after the utility does.
void UpsModel::followShutdown() {
    const qint64 now = clock_.now();
    if (outputOffAt_ >= 0 && now >= outputOffAt_) {
        outputOff_ = true;
        outputOffAt_ = -1;
    }
    if (outputOff_ && outputBackAt_ >= 0 && now >= outputBackAt_ && !state_.utilityFail) {
        outputOff_ = false;
        outputBackAt_ = -1;
        state_.shutdownActive = false;
    }
}

void UpsModel::refresh() {
    // Runs before followShutdown so that the elapsed time is counted with the output state that
    // held until now.
    runBattery();
    followShutdown();
    if (testEndsAt_ >= 0 && clock_.now() >= testEndsAt_) {
        state_.selfTest = false;
        testEndsAt_ = -1;
    }
    if (testTillLow_ && state_.batteryLow) {
        state_.selfTest = false;
        testTillLow_ = false;
    }
}

void UpsModel::setSelfTest(bool running) {
    state_.selfTest = running;
    // Without dropping both end conditions, an earlier test's end would later clear a bit that was
    // set by hand.
    testEndsAt_ = -1;
    testTillLow_ = false;
}

// A negative duration means a test till the battery is low. Both end conditions are written, so a
// new test replaces the one under way.
void UpsModel::startTest(qint64 durationMs) {
    state_.selfTest = true;
    testTillLow_ = durationMs < 0;
    testEndsAt_ = durationMs < 0 ? -1 : clock_.now() + durationMs;
}

// Fixed columns, 46 characters in all: readers find the values and the eight bits by position, so
// neither order nor widths may change.
QByteArray UpsModel::statusLine() {
    refresh();
    const UpsState& s = state_;
    QByteArray line = "(";
    line += fixedField(s.inputVoltage, 5, 1) + ' ';
    line += fixedField(s.faultVoltage, 5, 1) + ' ';
    // Only the reply shows zeros; the state keeps its values, and they show again once the output
    // is back.
    line += fixedField(outputOff_ ? 0 : s.outputVoltage, 5, 1) + ' ';
    line += fixedField(outputOff_ ? 0 : s.loadPercent, 3, 0) + ' ';
    line += fixedField(s.frequency, 4, 1) + ' ';
    line += fixedField(s.batteryVoltage, 4, 1) + ' ';
    line += (s.sensorPresent ? fixedField(s.temperature, 4, 1) : QByteArray("--.-")) + ' ';
    line += bit(s.utilityFail);
    line += bit(s.batteryLow);
    line += bit(s.regulating);
    line += bit(s.upsFault);
    line += bit(s.standby);
    line += bit(s.selfTest);
    line += bit(s.shutdownActive);
    line += bit(s.beeper);
    return line;
}

// Always 38 characters: the "#", then columns of 15, 10 and 10 with a blank between them.
QByteArray UpsModel::identityLine() const {
    return "#" + paddedText(state_.maker, 15) + ' ' + paddedText(state_.model, 10) + ' ' +
           paddedText(state_.version, 10);
}

QByteArray UpsModel::ratingLine(Link link) const {
    // A kind-2 USB device gives the rated voltage with two decimals, which moves the current
    // and the battery voltage one column to the right.
    const bool wideVoltage = link == Link::Usb && state_.deviceKind == 2;
    QByteArray line = "#";
    line += (wideVoltage ? fixedField(state_.ratedVoltage, 6, 2)
                         : fixedField(state_.ratedVoltage, 5, 1)) +
            ' ';
    line += fixedField(state_.ratedCurrent, 3, 0) + ' ';
    line += fixedField(state_.ratedBatteryVoltage, 5, 2) + ' ';
    line += fixedField(state_.ratedFrequency, 4, 1);
    return line;
}

QByteArray UpsModel::probeCode() const {
    // Three characters, as wide as the number it replaces.
    if (!state_.sensorPresent) return " NN";
    // The clamp keeps the rounded number within three characters, sign included: 21.6 gives " 22".
    const int degrees = static_cast<int>(std::lround(std::clamp(state_.temperature, -99.0, 999.0)));
    return QString::asprintf("%3d", degrees).toLatin1();
}

QByteArray UpsModel::usbAcknowledgement(int number) const {
    if (number != 2 && number != 3) return {};
    bool answered = faults_.answering;
    // The library acknowledges a reply only when it begins with "#".
    if (const auto raw = scriptedReply(number == 2 ? CommandKind::Identity : CommandKind::Rating)) {
        const auto delivered = usbDelivered(*raw);
        answered = answered && delivered && delivered->startsWith('#');
    }
    if (number == 2) return answered ? "I1" : "I0";
    return answered ? "F1" : "F0";
}

// Probe and actions have no scripted form and fall through to the empty result.
std::optional<QByteArray> UpsModel::scriptedReply(CommandKind kind) const {
    switch (kind) {
        case CommandKind::Status:
            return faults_.rawStatusReply;
        case CommandKind::Identity:
            return faults_.rawIdentityReply;
        case CommandKind::Rating:
            return faults_.rawRatingReply;
        default:
            return std::nullopt;
    }
}

std::optional<QByteArray> UpsModel::execute(const UpsCommand& command, Link link) {
    switch (command.kind) {
        case CommandKind::Status:
            return statusLine();
        case CommandKind::Identity:
            return identityLine();
        case CommandKind::Rating:
            return ratingLine(link);
        case CommandKind::Probe:
            return probeCode();
        case CommandKind::TestTenSeconds:
            startTest(kTenSecondTestMs);
            break;
        case CommandKind::TestTillLow:
            startTest(-1);
            break;
        case CommandKind::TestMinutes:
            // Rounding keeps a fraction from losing a millisecond: ".2" minutes becomes 12000.
            startTest(static_cast<qint64>(std::llround(command.minutes * 60'000)));
            break;
        case CommandKind::CancelTest:
            setSelfTest(false);
            break;
        case CommandKind::Shutdown: {
            // Brings an earlier shutdown up to date before its times are overwritten.
            refresh();
            state_.shutdownActive = true;
            lastShutdown_ = ShutdownOrder{command.minutes, command.restoreMinutes};
            // Without restore minutes the output comes back as soon as the utility is there.
            const auto ms = [](double minutes) { return qint64(std::llround(minutes * 60'000)); };
            outputOffAt_ = clock_.now() + ms(command.minutes);
            // Counted from the moment the output goes off, not from the command: "S.5R0003" goes
            // off after 30 s and may come back after 210 s. The -1 for no restore minutes is
            // raised to 0, so that both times are equal.
            outputBackAt_ = outputOffAt_ + ms(std::max(0.0, command.restoreMinutes));
            break;
        }
        case CommandKind::Unknown:
            break;
    }
    return std::nullopt;
}

QByteArray UpsModel::disturbed(QByteArray reply) {
    if (faults_.garbageReplies > 0) {
        --faults_.garbageReplies;
        // Line noise of the reply's length that starts with neither "(" nor "#".
        static const char noise[] = "\x7f~?\xfe@!\x01Zq\x80";
        QByteArray garbage(reply.size(), ' ');
        // The size less one leaves out the string's closing zero byte as the pattern repeats.
        for (qsizetype i = 0; i < garbage.size(); ++i) garbage[i] = noise[i % (sizeof noise - 1)];
        reply = garbage;
    }
    // Comes after the garbage, so one reply can suffer both. Each counter drops by one per reply
    // it spoils.
    if (faults_.truncatedReplies > 0) {
        --faults_.truncatedReplies;
        reply.truncate(reply.size() / 2);
    }
    return reply;
}

std::optional<QByteArray> UpsModel::answer(const UpsCommand& command, Link link) {
    // Checked first, so a mute UPS does not carry out actions either.
    if (!faults_.answering) return std::nullopt;
    // A scripted reply skips execute and the faults below: the model's clockwork is not moved on
    // and no garbage or truncation count is used up.
    if (const auto raw = scriptedReply(command.kind))
        return link == Link::Serial ? raw : usbDelivered(*raw);
    std::optional<QByteArray> reply = execute(command, link);
    if (!reply) return std::nullopt;
    if (link == Link::Serial) {
        // Added before the disturbance on the serial line, so noise or truncation can take the
        // line end with it.
        if (faults_.carriageReturn) reply->append('\r');
        return disturbed(*reply);
    }
    QByteArray sent = disturbed(*reply);
    // Added after the disturbance over USB, so that a spoiled reply still has the line end the
    // library looks for.
    if (faults_.carriageReturn) sent.append('\r');
    return usbDelivered(sent);
}

}  // namespace lumora::sim
