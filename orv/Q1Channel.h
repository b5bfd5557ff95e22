#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "Q1Reply.h"

namespace orv {

// A Q1 command's way to an open device and its reply's way back.
class Q1Channel {
public:
    // The longest a reply may take from its command to its end.
    static constexpr int kReplyBoundMs = 1000;

    virtual ~Q1Channel() = default;
    virtual bool isOpen() const = 0;
    // Sends the command (without its carriage return, which the channel adds); false when it
    // could not go out. A device that fails is closed.
    virtual bool send(std::string_view command) = 0;
    // The reply to the command just sent, read by q1Reply(): up to its carriage return, or, for a
    // unit that sends none, up to where it stopped. Nothing within the bound, or a device that
    // fails (then closed), gives nothing.
    virtual std::optional<std::string> receive() = 0;
    virtual void close() = 0;
};

// One line on standard error for a failure the library handles by itself; the monitor only sees
// its effect (no reply, no device).
inline void logFailure(std::string_view what) {
    std::fprintf(stderr, "liborv: %.*s\n", static_cast<int>(what.size()), what.data());
}

// The Q1 text of a command number of the library, without its carriage return.
inline std::optional<std::string_view> q1Command(int number) {
    switch (number) {
        case 1:
            return "Q1";
        case 2:
            return "I";
        case 3:
            return "F";
        case 4:
            return "T";
        case 5:
            return "TL";
        case 7:
            return "CT";
        case 8:
            return "P";
        default:
            return std::nullopt;
    }
}

// Commands whose reply the monitor reads back.
inline bool q1CommandHasReply(int number) {
    return number == 1 || number == 2 || number == 3 || number == 8;
}

}  // namespace orv
