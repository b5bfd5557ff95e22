#include "HidQ1Channel.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orv {

namespace {
// Larger than any report of these devices, so a longer report is not cut.
constexpr std::size_t kReadBufferSize = 64;
// Bytes kept of one reply, padding included: a device that streams on is not read without end.
constexpr std::size_t kMaxSentBytes = 4 * kMaxQ1Reply;
}  // namespace

bool HidQ1Channel::drain() {
    std::array<std::uint8_t, kReadBufferSize> buffer{};
    for (int i = 0; i < kMaxStaleReports; ++i) {
        const int n = hid_.read(buffer.data(), buffer.size(), 0);
        if (n < 0) return false;
        if (n == 0) return true;
    }
    return true;
}

bool HidQ1Channel::send(std::string_view command) {
    if (!open_) return false;
    // A reply left over from an earlier command would otherwise be taken for this one's.
    if (!drain()) {
        fail("read");
        return false;
    }
    std::string wire(command);
    wire.push_back('\r');
    for (std::size_t at = 0; at < wire.size(); at += kReportSize) {
        std::array<std::uint8_t, kReportSize + 1> report{};  // report id 0, then the bytes
        const std::size_t n = std::min(kReportSize, wire.size() - at);
        std::memcpy(report.data() + 1, wire.data() + at, n);
        if (!hid_.write(report.data(), report.size())) {
            fail("write");
            return false;
        }
    }
    return true;
}

std::optional<std::string> HidQ1Channel::receive() {
    if (!open_) return std::nullopt;
    std::array<std::uint8_t, kReadBufferSize> buffer{};
    std::string sent;  // the reply's reports so far, padding included
    const std::int64_t deadline = hid_.nowMs() + kReplyBoundMs;
    for (;;) {
        const std::int64_t left = deadline - hid_.nowMs();
        // Nothing more within the bound: a unit that ends its replies without a carriage return
        // has said all it will.
        if (left <= 0) return q1Reply(sent);
        const int n = hid_.read(buffer.data(), buffer.size(), static_cast<int>(left));
        if (n < 0) {
            fail("read");
            return std::nullopt;
        }
        if (n == 0) continue;
        const std::string_view report(reinterpret_cast<const char*>(buffer.data()),
                                      static_cast<std::size_t>(n));
        if (sent.size() < kMaxSentBytes) sent.append(report);
        if (report.find('\r') != std::string_view::npos) return q1Reply(sent);
        // Zero padding after text: that report was the reply's last, carriage return or not.
        if (report.back() == '\0') {
            if (auto reply = q1Reply(sent)) return reply;
        }
    }
}

void HidQ1Channel::fail(const char* operation) {
    logFailure(std::string("the UPS failed a HID ") + operation +
               "; it is closed until opened again");
    close();
}

void HidQ1Channel::close() {
    if (!open_) return;
    hid_.close();
    open_ = false;
}

}  // namespace orv
