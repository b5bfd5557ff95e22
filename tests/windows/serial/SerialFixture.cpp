/*
 * Builds the main window with a serial and a USB link on scripted devices and drives it by a
 * virtual clock. The links are made on first use, so a test can set ini values and replies before
 * start() loads the form. Replies are stored per query and take effect when the chain next sends
 * that query.
 */
#include "SerialFixture.h"

#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "usb/UsbLink.h"

namespace lumora::test {

SerialHarness::SerialHarness() {
    setIni("Mscomm", "ComboPort", "1");
    context.alarms = &alarms;
    answerIdentification(IdentificationFields().read());
    answerStatus(StatusFields());
}

// The link set refers to the form and to serial_, a child of the form, so it goes first. The form
// must go here too: left to the base class, it would outlive the port and alarms that serial_
// uses.
SerialHarness::~SerialHarness() {
    set_.reset();
    form_.reset();
}

SerialLink& SerialHarness::serial() {
    links();
    return *serial_;
}

UpsLinkSet& SerialHarness::links() {
    if (!set_) {
        serial_ = new SerialLink(context, form(), port);  // a child of the main window
        set_ = std::make_unique<UpsLinkSet>(context, form(), *usbDevice, *serial_);
        serial_->setSampler(&set_->sampler());
        QObject::connect(serial_, &SerialLink::usbRequested, &set_->usb(),
                         &UsbLink::startConnectRetries);
        context.links = set_.get();
    }
    return *set_;
}

void SerialHarness::start() {
    links();
    form().load();
}

void SerialHarness::connectAndPoll() {
    start();
    clock.advance(kFirstStatusReadAt);
}

void SerialHarness::answerIdentification(const QByteArray& read) {
    // The whole read comes back to "I"; "F" and "P" add nothing of their own.
    port.setReply(serialQueryBytes(SerialQuery::Identification), read);
    port.setReply(serialQueryBytes(SerialQuery::Rating), {});
    port.setReply(serialQueryBytes(SerialQuery::TemperatureProbe), {});
}

void SerialHarness::answerStatus(const QByteArray& reply) {
    port.setReply(serialQueryBytes(SerialQuery::Status), reply);
}

// The condition is tested before each step, so nothing moves when it already holds.
bool SerialHarness::runUntil(const std::function<bool()>& done, qint64 maxMs) {
    for (const qint64 end = clock.now() + maxMs; !done();) {
        if (clock.now() >= end) return false;
        clock.advance(100);
    }
    return true;
}

bool SerialHarness::shown(const char* picture) {
    return !form().panel()->pictureNamed(QString::fromLatin1(picture))->isHidden();
}

QString SerialHarness::label(const char* name) {
    return form().panel()->labelNamed(QString::fromLatin1(name))->text();
}

int SerialHarness::sent(SerialQuery query) const {
    return int(port.written().count(serialQueryBytes(query)));
}

}  // namespace lumora::test
