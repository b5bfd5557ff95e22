/*
 * Carries each UPS operation to the simulator as one request frame followed by one answer frame on
 * a blocking Unix socket. The public calls go through exchange(), which sends, waits for the
 * answer and drops the connection on any failure. The state is fd_ alone, where -1 means no
 * device, so a call made after a failure gets the no-device result until open() connects again.
 */
#include "SimulatorLink.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "OrvSettings.h"
#include "OrvWire.h"

namespace orv {

namespace {

// The monitor calls the library from its user-interface thread: never wait long for an answer.
constexpr int kAnswerTimeoutMs = 1000;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string simulatorSocketPath(const void* anchor) {
    // A variable that is set but empty counts as unset, and the search goes on to the file.
    if (const char* fromEnvironment = std::getenv("LUMORA_UPS_SIM_SOCKET");
        fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::ifstream conf(libraryFolder(anchor) + "/orv-sim.conf");
    std::string line;
    while (std::getline(conf, line)) {
        line = trimmed(line);
        if (!line.empty() && line[0] != '#') return line;
    }
    return {};
}

SimulatorLink::~SimulatorLink() {
    close();
}

bool SimulatorLink::open(int kind) {
    close();
    // A function of this library serves as the anchor, so the path lookup finds the folder of the
    // library and not that of the host program.
    const std::string path =
        simulatorSocketPath(reinterpret_cast<const void*>(&simulatorSocketPath));
    sockaddr_un address{};
    // A path as long as sun_path is refused too, because its terminating zero must also fit; the
    // copy below includes it.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    // The bound is split into seconds and microseconds: 1000 ms gives 1 and 0, 1500 ms would give
    // 1 and 500000. When it expires, send or recv fails and exchange() closes the device.
    timeval timeout{kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    // A connected socket is not yet an open device: the simulator must also accept the kind,
    // otherwise the connection is dropped.
    const auto answer = exchange(wire::kOpen, std::to_string(kind));
    if (!answer || answer->code != wire::kDone) {
        close();
        return false;
    }
    return true;
}

std::string SimulatorLink::output(int number) {
    const auto answer = exchange(wire::kOutput, std::to_string(number));
    if (answer) return answer->payload;
    // No device: no UPS answers the identity or the rating query.
    if (number == 2) return "I0";
    if (number == 3) return "F0";
    return {};
}

std::optional<std::string> SimulatorLink::input() {
    const auto answer = exchange(wire::kInput, {});
    if (!answer || answer->code != wire::kDone) return std::nullopt;
    return answer->payload;
}

void SimulatorLink::text(std::string_view command) {
    // The receiver treats a payload above this limit as malformed, so a longer command is cut to
    // fit.
    if (command.size() > wire::kMaxPayload) command = command.substr(0, wire::kMaxPayload);
    exchange(wire::kText, command);
}

void SimulatorLink::close() {
    if (fd_ < 0) return;
    exchange(wire::kClose, {});
    // exchange() may already have closed the descriptor if the farewell failed. Without this
    // second check close would run on -1.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<SimulatorLink::Answer> SimulatorLink::exchange(char code, std::string_view payload) {
    if (fd_ < 0) return std::nullopt;
    char header[wire::kHeaderSize];
    Answer answer;
    // Exactly the header is read first, then exactly the payload size it announces, so no byte of
    // this answer is left to be taken for the start of the next one.
    bool good = sendAll(wire::encodeFrame(code, payload)) && receiveAll(header, sizeof header);
    if (good) {
        std::size_t size = 0;
        for (std::size_t i = 1; i < wire::kHeaderSize; ++i)
            size = (size << 8) | static_cast<unsigned char>(header[i]);
        // The size comes from the peer, so it is checked before the payload is resized to it.
        good = size <= wire::kMaxPayload;
        if (good) {
            answer.code = header[0];
            answer.payload.resize(size);
            good = receiveAll(answer.payload.data(), size);
        }
    }
    if (!good) {
        // The simulator went away or garbled the exchange: the device is gone.
        ::close(fd_);
        fd_ = -1;
        return std::nullopt;
    }
    return answer;
}

bool SimulatorLink::sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE could end the
        // host process. One call may also take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SimulatorLink::receiveAll(char* into, std::size_t size) {
    std::size_t received = 0;
    while (received < size) {
        const ssize_t n = ::recv(fd_, into + received, size - received, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed the connection, and a negative result includes the expired
        // timeout; both leave the frame incomplete.
        if (n <= 0) return false;
        received += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace orv
