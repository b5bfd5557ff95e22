#pragma once

// The frames that the simulator build of liborv.so exchanges with ups-sim over a Unix socket.
// Plain C++ without Qt, so the library stays free of it; ups-sim includes the same header.
//
// A frame is one code byte, the payload length as four bytes (most significant first) and the
// payload. Requests carry an operation code; answers carry '1' (done, reply there) or '0'
// (nothing).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv::wire {

inline constexpr char kOpen = 'O';  // payload: device kind as decimal text; answer '1' = opened
inline constexpr char kOutput =
    'C';  // payload: command number as decimal text; answer payload = ack
inline constexpr char kInput = 'I';  // no payload; answer '1' with the reply, or '0' when none
inline constexpr char kText = 'T';   // payload: the free-text command, bytes as given
inline constexpr char kClose = 'X';  // no payload
inline constexpr char kDone = '1';
inline constexpr char kNothing = '0';

// Larger frames are refused as malformed: no reply or command of the UPS comes near this.
inline constexpr std::size_t kMaxPayload = 1024;
inline constexpr std::size_t kHeaderSize = 5;

inline std::string encodeFrame(char code, std::string_view payload) {
    std::string frame;
    const auto size = static_cast<std::uint32_t>(payload.size());
    frame.reserve(kHeaderSize + payload.size());
    frame.push_back(code);
    frame.push_back(static_cast<char>((size >> 24) & 0xff));
    frame.push_back(static_cast<char>((size >> 16) & 0xff));
    frame.push_back(static_cast<char>((size >> 8) & 0xff));
    frame.push_back(static_cast<char>(size & 0xff));
    frame.append(payload);
    return frame;
}

struct Frame {
    char code = 0;
    std::string payload;
};

enum class DecodeStatus { Incomplete, Complete, Malformed };

// Takes one frame from the front of buffer. On Complete, used holds the number of bytes it took.
inline DecodeStatus decodeFrame(std::string_view buffer, Frame& frame, std::size_t& used) {
    if (buffer.size() < kHeaderSize) return DecodeStatus::Incomplete;
    std::uint32_t size = 0;
    for (std::size_t i = 1; i < kHeaderSize; ++i)
        size = (size << 8) | static_cast<unsigned char>(buffer[i]);
    if (size > kMaxPayload) return DecodeStatus::Malformed;
    if (buffer.size() < kHeaderSize + size) return DecodeStatus::Incomplete;
    frame.code = buffer[0];
    frame.payload.assign(buffer.substr(kHeaderSize, size));
    used = kHeaderSize + size;
    return DecodeStatus::Complete;
}

}  // namespace orv::wire
