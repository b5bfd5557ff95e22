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

    // Carries out one command and gives the reply as it goes out on the link, faults applied
    // (serial replies end in a carriage return, USB replies do not). Actions and unknown
    // commands, and every command while the UPS does not answer, give no reply.
    std::optional<QByteArray> answer(const UpsCommand& command, Link link);

    // The acknowledgement the USB library writes for a command number: "I1"/"I0" after the
    // identity query, "F1"/"F0" after the rating query, nothing after the others.
    QByteArray usbAcknowledgement(int number) const;

    // Switching the self-test bit by hand ends any timed or till-low test.
    void setSelfTest(bool running);

    // The undisturbed replies, without line end.
    QByteArray statusLine();
    QByteArray identityLine() const;
    QByteArray ratingLine(Link link) const;
    QByteArray probeCode() const;

private:
    std::optional<QByteArray> execute(const UpsCommand& command, Link link);
    QByteArray disturbed(QByteArray reply);
    void startTest(qint64 durationMs);
    // Ends a test whose time is up, or a till-low test once the battery is low.
    void refresh();

    const Clock& clock_;
    UpsState state_;
    ReplyFaults faults_;
    std::optional<ShutdownOrder> lastShutdown_;
    qint64 testEndsAt_ = -1;  // -1: no timed test running
    bool testTillLow_ = false;
};

}  // namespace lumora::sim
