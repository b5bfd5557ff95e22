#include "OrvApi.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "HidapiPrimitives.h"
#include "LibusbPrimitives.h"
#include "OrvSettings.h"
#include "Q1Channel.h"
#include "Q1CommandText.h"
#include "SimulatorLink.h"
#include "UsbQ1Link.h"

namespace {

std::mutex deviceLock;

// Where this library file lives: its settings files sit beside it.
const void* anchor() {
    return reinterpret_cast<const void*>(&HidHandle);
}

orv::SimulatorLink& simulator() {
    static orv::SimulatorLink link;
    return link;
}

orv::UsbQ1Link& realUps() {
    static orv::HidapiPrimitives hid;
    static orv::LibusbPrimitives strings;
    static orv::UsbQ1Link link(hid, strings, [] {
        return orv::OrvSettings::load(orv::libraryFolder(anchor()) + "/orv.conf");
    });
    return link;
}

// The way the open device was reached; none before the first HidHandle.
orv::UpsTransport* device = nullptr;

// The simulator only when asked for, by the environment or by orv-sim.conf; else a real UPS.
orv::UpsTransport& chosenTransport() {
    if (!orv::simulatorSocketPath(anchor()).empty()) return simulator();
    return realUps();
}

// Copies text into a caller's fixed buffer, never beyond its size; with pad the rest is blanks.
void fill(char* buffer, std::size_t size, std::string_view text, bool pad) {
    if (!buffer) return;
    const std::size_t n = std::min(size, text.size());
    std::memcpy(buffer, text.data(), n);
    if (pad) std::memset(buffer + n, ' ', size - n);
}

// A command text for a log line: control bytes and quotes escaped, so it stays one line.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out + '"';
}

}  // namespace

// No exception may leave a C call: each body catches everything and reports failure.

extern "C" int32_t HidHandle(int32_t kind) {
    try {
        std::lock_guard lock(deviceLock);
        if (device) device->close();
        device = &chosenTransport();
        return device->open(kind) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t CmdOutput(int32_t command, char* ack) {
    try {
        std::lock_guard lock(deviceLock);
        // Before any HidHandle no UPS can answer the identity or the rating query.
        const std::string_view unopened = command == 2 ? "I0" : command == 3 ? "F0" : "";
        const std::string answer = device ? device->output(command) : std::string(unopened);
        if (!answer.empty()) fill(ack, ORV_COMMAND_ACK_SIZE, answer, false);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t CmdInput(char* reply, char* result) {
    try {
        std::lock_guard lock(deviceLock);
        const auto answer = device ? device->input() : std::nullopt;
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
        if (!text || !device) return 0;
        // The monitor's texts are turned into the forms a Q1 UPS takes; one that cannot be read
        // still goes out, as the monitor gave it.
        const std::string_view given(text, ::strnlen(text, 1024));
        const orv::UpsCommandText command = orv::q1CommandText(given);
        if (!command.read)
            orv::logFailure("the command " + quoted(given) +
                            " is not one the UPS is known to take; sent as given");
        device->text(command.bytes);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t CloseHandleDevice(void) {
    try {
        std::lock_guard lock(deviceLock);
        if (device) device->close();
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t OrvDeniedDevice(char* path, int32_t size) {
    try {
        std::lock_guard lock(deviceLock);
        const std::string denied = device ? device->deniedDevice() : std::string();
        if (denied.empty() || !path || size <= 0) return 0;
        const std::size_t n = std::min(denied.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(path, denied.data(), n);
        path[n] = '\0';
        return 1;
    } catch (...) {
        return 0;
    }
}
