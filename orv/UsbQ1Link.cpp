#include "UsbQ1Link.h"

namespace orv {

namespace {

// The acknowledgement of a command number when no UPS answers it.
std::string silentAck(int number) {
    if (number == 2) return "I0";
    if (number == 3) return "F0";
    return {};
}

bool matches(const UsbDeviceEntry& device, UsbFamily family, const OrvSettings& settings) {
    if (settings.vendor) {
        if (device.vendor != *settings.vendor || device.product != *settings.product) return false;
        if (!settings.serial.empty() && device.serial != settings.serial) return false;
        // A named device that is not in the list is taken as HID unless said otherwise.
        const UsbFamily its = settings.family.value_or(
            knownFamily(device.vendor, device.product).value_or(UsbFamily::Hid));
        return its == family;
    }
    return knownFamily(device.vendor, device.product) == family;
}

}  // namespace

UsbQ1Link::UsbQ1Link(HidPrimitives& hid, StringDescriptorPrimitives& strings,
                     std::function<OrvSettings()> settings)
    : hid_(hid),
      strings_(strings),
      settings_(std::move(settings)),
      hidChannel_(hid),
      stringChannel_(strings) {}

UsbQ1Link::~UsbQ1Link() {
    close();
}

Q1Channel* UsbQ1Link::channel() {
    // A channel closes itself when its device fails.
    if (open_ && !open_->isOpen()) open_ = nullptr;
    return open_;
}

bool UsbQ1Link::isOpen() const {
    return open_ && open_->isOpen();
}

bool UsbQ1Link::open(int kind) {
    close();
    denied_.clear();
    const OrvSettings settings = settings_();
    // Kind 2 is only what the settings make of a device; any supported UPS opens as kind 1.
    if (kind != 1 && kind != 2) return false;
    if (kind == 2 && settings.kind != 2) return false;
    return openFirst(UsbFamily::Hid, settings) || openFirst(UsbFamily::StringDescriptor, settings);
}

bool UsbQ1Link::openFirst(UsbFamily family, const OrvSettings& settings) {
    const bool hid = family == UsbFamily::Hid;
    const std::vector<UsbDeviceEntry> devices = hid ? hid_.enumerate() : strings_.enumerate();
    for (const UsbDeviceEntry& device : devices) {
        if (!matches(device, family, settings)) continue;
        const OpenStatus status = hid ? hid_.open(device.path) : strings_.open(device.path);
        if (status == OpenStatus::NoPermission && denied_.empty()) denied_ = device.path;
        if (status != OpenStatus::Opened) continue;
        denied_.clear();
        if (hid) {
            hidChannel_.attach();
            open_ = &hidChannel_;
        } else {
            stringChannel_.attach(settings.languageId);
            open_ = &stringChannel_;
        }
        return true;
    }
    return false;
}

std::string UsbQ1Link::output(int number) {
    reply_.reset();
    replyPending_ = false;
    Q1Channel* ch = channel();
    const auto command = q1Command(number);
    if (!ch || !command) return silentAck(number);
    if (!ch->send(*command)) return silentAck(number);
    if (!q1CommandHasReply(number)) return {};
    if (number == 2 || number == 3) {
        // The acknowledgement tells whether a well-formed identity or rating came back.
        reply_ = ch->receive();
        if (!reply_ || reply_->empty() || (*reply_)[0] != '#') return silentAck(number);
        return number == 2 ? "I1" : "F1";
    }
    // The status and probe replies are read when the monitor asks for them, after its wait.
    replyPending_ = true;
    return {};
}

std::optional<std::string> UsbQ1Link::input() {
    if (replyPending_) {
        replyPending_ = false;
        Q1Channel* ch = channel();
        reply_ = ch ? ch->receive() : std::nullopt;
    }
    return reply_;
}

void UsbQ1Link::text(std::string_view command) {
    reply_.reset();
    replyPending_ = false;
    Q1Channel* ch = channel();
    if (!ch) return;
    // The text goes as given, up to its own carriage return; the channel ends it with one.
    if (const auto cr = command.find('\r'); cr != std::string_view::npos)
        command = command.substr(0, cr);
    if (command.empty()) return;
    ch->send(command);
}

void UsbQ1Link::close() {
    reply_.reset();
    replyPending_ = false;
    if (open_) open_->close();
    open_ = nullptr;
}

}  // namespace orv
