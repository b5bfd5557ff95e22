#include "OrvApi.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "SimulatorLink.h"

namespace {

std::mutex deviceLock;
orv::SimulatorLink device;

// Copies text into a caller's fixed buffer, never beyond its size; with pad the rest is blanks.
void fill(char* buffer, std::size_t size, std::string_view text, bool pad) {
    if (!buffer) return;
    const std::size_t n = std::min(size, text.size());
    std::memcpy(buffer, text.data(), n);
    if (pad) std::memset(buffer + n, ' ', size - n);
}

}  // namespace

// No exception may leave a C call: each body catches everything and reports failure.

extern "C" int32_t HidHandle(int32_t kind) {
    try {
        std::lock_guard lock(deviceLock);
        return device.open(kind) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t CmdOutput(int32_t command, char* ack) {
    try {
        std::lock_guard lock(deviceLock);
        const std::string answer = device.output(command);
        if (!answer.empty()) fill(ack, ORV_COMMAND_ACK_SIZE, answer, false);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t CmdInput(char* reply, char* result) {
    try {
        std::lock_guard lock(deviceLock);
        const auto answer = device.input();
        if (answer) fill(reply, ORV_DEVICE_REPLY_SIZE, *answer, true);
        fill(result, ORV_DEVICE_RESULT_SIZE, answer ? "sucess" : "failed", false);
        return answer ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t Cmdtest(const char* text, char* second) {
    (void)second;
    try {
        std::lock_guard lock(deviceLock);
        if (!text) return 0;
        device.text(std::string_view(text, ::strnlen(text, 1024)));
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t CloseHandleDevice(void) {
    try {
        std::lock_guard lock(deviceLock);
        device.close();
        return 1;
    } catch (...) {
        return 0;
    }
}
