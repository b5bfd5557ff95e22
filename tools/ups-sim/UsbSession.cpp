/*
 * Turns each USB command into a call on the shared UPS model and keeps at most one reply, stamped
 * with the time from which input() may hand it out; opening, closing and sending text all discard
 * it.
 */
#include "UsbSession.h"

#include "Clock.h"

namespace lumora::sim {

UsbSession::UsbSession(UpsModel& model, const Clock& clock) : model_(model), clock_(clock) {}

bool UsbSession::open(int kind) {
    open_ = kind == model_.state().deviceKind;
    reply_.reset();
    return open_;
}

QByteArray UsbSession::output(int number) {
    // Without an open device no UPS can answer the identity or rating query.
    if (!open_) {
        reply_.reset();
        if (number == 2) return "I0";
        if (number == 3) return "F0";
        return {};
    }
    const QByteArray ack = model_.usbAcknowledgement(number);
    reply_ = model_.answer(commandForUsbNumber(number), Link::Usb);
    replyReadyAt_ = clock_.now() + model_.faults().delayMs;
    return ack;
}

std::optional<QByteArray> UsbSession::input() const {
    // Fetching does not use the reply up: repeated calls return the same bytes until another
    // command, open() or close() drops them.
    if (!open_ || !reply_ || clock_.now() < replyReadyAt_) return std::nullopt;
    return reply_;
}

void UsbSession::text(QByteArrayView command) {
    if (!open_) return;
    reply_.reset();
    model_.answer(parseCommandText(command), Link::Usb);
}

void UsbSession::close() {
    open_ = false;
    reply_.reset();
}

}  // namespace lumora::sim
