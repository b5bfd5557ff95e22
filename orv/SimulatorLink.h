#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "UpsTransport.h"

namespace orv {

// The way to the simulated UPS: a Unix socket to ups-sim. Its path comes from the environment
// variable LUMORA_UPS_SIM_SOCKET, else from the first line of orv-sim.conf beside the library.
// No simulator reachable means no device.
class SimulatorLink : public UpsTransport {
public:
    ~SimulatorLink() override;

    // Connects anew and asks for a device of this kind.
    bool open(int kind) override;
    bool isOpen() const override { return fd_ >= 0; }
    // The acknowledgement bytes of a command number (at most two are used by the caller).
    std::string output(int number) override;
    std::optional<std::string> input() override;
    void text(std::string_view command) override;
    void close() override;

private:
    struct Answer {
        char code = 0;
        std::string payload;
    };
    // One request and its answer; a broken or silent connection closes the device.
    std::optional<Answer> exchange(char code, std::string_view payload);
    bool sendAll(const std::string& bytes);
    bool receiveAll(char* into, std::size_t size);

    int fd_ = -1;
};

// Where the socket is: the environment, else orv-sim.conf in the folder of the library file
// that holds `anchor`. Empty when neither names one.
std::string simulatorSocketPath(const void* anchor);

}  // namespace orv
