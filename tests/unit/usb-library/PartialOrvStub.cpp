// Four of the five calls, without Cmdtest. Each writes only part of its buffers, so the test
// sees that unwritten bytes keep the caller's content.
#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int32_t HidHandle(int32_t kind) {
    return kind * 10;
}

__attribute__((visibility("default"))) int32_t CmdOutput(int32_t command, char* ack) {
    ack[0] = static_cast<char>('0' + command);
    return 1;
}

__attribute__((visibility("default"))) int32_t CmdInput(char* reply, char* result) {
    std::memcpy(reply, "(stub", 5);
    std::memcpy(result, "sucess", 6);
    return 1;
}

__attribute__((visibility("default"))) int32_t CloseHandleDevice() {
    return 7;
}
}
