#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// A Q1 reply is under 50 characters; anything beyond this is not a reply of the UPS.
inline constexpr std::size_t kMaxQ1Reply = 128;

// The reply in the bytes a UPS sent for one command, once it has stopped sending: the text up to
// its carriage return, zero bytes (report padding) dropped. Some units end their replies with no
// carriage return at all; their reply is the text that came, as if its carriage return had
// followed. Nothing but padding is no reply; a carriage return alone is an empty one.
// Plain C++: ups-sim models what the library delivers with this same rule.
inline std::optional<std::string> q1Reply(std::string_view sent) {
    std::string reply;
    for (const char byte : sent) {
        if (byte == '\r') return reply;
        if (byte != '\0' && reply.size() < kMaxQ1Reply) reply.push_back(byte);
    }
    if (reply.empty()) return std::nullopt;
    return reply;
}

}  // namespace orv
