#pragma once

#include <QByteArray>
#include <optional>

#include "UpsCommand.h"
#include "UpsState.h"

namespace lumora {
class Clock;
}

namespace lumora::sim {

enum class Link { Serial, Usb };

// The simulated UPS shared by ups-sim and the in-process fake device: its state, the replies it
// gives on either link and the state changes that commands cause.
class UpsModel {
public:
    explicit UpsModel(const Clock& clock);

    UpsState& state() { return state_; }
    const UpsState& state() const { return state_; }
    ReplyFaults& faults() { return faults_; }
    const ReplyFaults& faults() const { return faults_; }
    std::optional<ShutdownOrder> lastShutdown() const { return lastShutdown_; }

    // Carries out one command and gives the reply as it goes out on the link, faults applied:
    // on the serial line the bytes the UPS sends, over USB what the library delivers of them
    // (without the carriage return). Actions and unknown commands, and every command while the
    // UPS does not answer, give no reply.
    std::optional<QByteArray> answer(const UpsCommand& command, Link link);

    // The acknowledgement the USB library writes for a command number: "I1"/"I0" after the
    // identity query, "F1"/"F0" after the rating query (the "1" only for a reply that begins
    // with "#"), nothing after the others.
    QByteArray usbAcknowledgement(int number) const;

    // Switching the self-test bit by hand ends any timed or till-low test.
    void setSelfTest(bool running);

    // The utility fails or comes back. A failed utility reads 0 V at the input and the battery
    // carries the load, so its voltage (and the level the monitor shows) falls as time goes on;
    // back on the utility the input reads the line voltage again and the battery recharges.
    void setUtilityFail(bool failed);
    // The battery-low bit, with the low battery voltage that goes with it.
    void setBatteryLow(bool low);

    // The undisturbed replies, without line end.
    QByteArray statusLine();
    QByteArray identityLine() const;
    QByteArray ratingLine(Link link) const;
    QByteArray probeCode() const;

private:
    std::optional<QByteArray> execute(const UpsCommand& command, Link link);
    // The bytes a script set as the reply to that kind of command, if it set any.
    std::optional<QByteArray> scriptedReply(CommandKind kind) const;
    QByteArray disturbed(QByteArray reply);
    void startTest(qint64 durationMs);
    // Ends a test whose time is up, or a till-low test once the battery is low; runs the battery
    // down or up for the time since the last look.
    void refresh();
    void runBattery();
    double batteryBlocks() const;
    // The output goes off when an accepted shutdown's delay is over, and comes back once its
    // restore minutes have passed and the utility is present.
    void followShutdown();

    const Clock& clock_;
    UpsState state_;
    ReplyFaults faults_;
    std::optional<ShutdownOrder> lastShutdown_;
    qint64 testEndsAt_ = -1;  // -1: no timed test running
    bool testTillLow_ = false;
    double lineVoltage_ = 230.0;  // what the input reads again when the utility comes back
    qint64 batteryCheckedAt_ = 0;
    qint64 outputOffAt_ = -1;   // -1: no shutdown under way
    qint64 outputBackAt_ = -1;  // -1: the output is not waiting to come back
    bool outputOff_ = false;
};

}  // namespace lumora::sim
