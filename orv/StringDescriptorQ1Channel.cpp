/*
 * Runs a Q1 command by fetching the string descriptor whose index stands for it. The reply arrives
 * in that same transfer, so send() does the waiting and stores the decoded text, and receive()
 * merely hands it over once. attach() must come first, after the USB device was opened. A failed
 * transfer closes the device, while an unknown command leaves it open.
 */
#include "StringDescriptorQ1Channel.h"

#include <array>

namespace orv {

namespace {

struct IndexEntry {
    std::string_view command;
    std::uint8_t index;
};

constexpr std::array<IndexEntry, 6> kIndices{{
    {"Q1", 3},
    {"I", 12},
    {"F", 13},
    {"T", 4},
    {"TL", 20},
    {"CT", 11},
}};

constexpr std::uint8_t kStringDescriptorType = 3;

// The reply in a string descriptor, read as any Q1 reply (q1Reply): up to a carriage return, or
// all of it for a unit that ends with none; characters outside 8 bits become "?".
std::optional<std::string> descriptorText(const std::uint8_t* data, int received) {
    if (received < 2 || data[1] != kStringDescriptorType) return std::nullopt;
    // The first byte is the descriptor's own length, and the smaller of it and the received count
    // wins. With 102 bytes received and a length of 8, bytes 2 to 7 are read as three characters.
    const int length = std::min<int>(received, data[0]);
    std::string sent;
    for (int i = 2; i + 1 < length; i += 2) {
        const unsigned unit = data[i] | (unsigned(data[i + 1]) << 8);
        sent.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
    }
    return q1Reply(sent);
}

}  // namespace

std::optional<std::uint8_t> StringDescriptorQ1Channel::indexOf(std::string_view command) {
    for (const IndexEntry& entry : kIndices)
        if (entry.command == command) return entry.index;
    return std::nullopt;
}

void StringDescriptorQ1Channel::attach(std::uint16_t languageId) {
    open_ = true;
    languageId_ = languageId;
    reply_.reset();
}

bool StringDescriptorQ1Channel::send(std::string_view command) {
    // Cleared before any check, so a command that fails cannot leave the previous reply for
    // receive().
    reply_.reset();
    if (!open_) return false;
    const auto index = indexOf(command);
    if (!index) {
        logFailure("the UPS takes no command \"" + std::string(command) +
                   "\" over string descriptors; not sent");
        return false;
    }
    std::array<std::uint8_t, kRequestLength> buffer{};
    const int n =
        usb_.stringDescriptor(*index, languageId_, buffer.data(), kRequestLength, kReplyBoundMs);
    if (n < 0) {
        logFailure("the UPS failed a string-descriptor request; it is closed until opened again");
        close();
        return false;
    }
    // An undecodable descriptor or one holding just padding still counts as sent; receive() then
    // gives nothing.
    reply_ = descriptorText(buffer.data(), n);
    return true;
}

std::optional<std::string> StringDescriptorQ1Channel::receive() {
    auto reply = std::move(reply_);
    // Moving from an optional leaves it engaged, so without the reset a second receive() would
    // return a leftover string.
    reply_.reset();
    return reply;
}

void StringDescriptorQ1Channel::close() {
    reply_.reset();
    if (!open_) return;
    usb_.close();
    open_ = false;
}

}  // namespace orv
