#pragma once

// The five calls of the UPS's USB device library, as a C interface.
//
// Text buffers are fixed-length 8-bit texts owned by the caller, which the library overwrites in
// place and never beyond their size: the acknowledgement buffer holds 2 bytes, the reply buffer
// 50 and the result buffer 6. The library writes no terminating NUL into them, and whatever it
// leaves unwritten keeps its old content. The library keeps at most one open device.

#include <stdint.h>

#if defined(__GNUC__)
#define ORV_EXPORT __attribute__((visibility("default")))
#else
#define ORV_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ORV_COMMAND_ACK_SIZE 2
#define ORV_DEVICE_REPLY_SIZE 50
#define ORV_DEVICE_RESULT_SIZE 6

// Opens the UPS as a device of this kind (2 or 1); non-zero when it is open.
ORV_EXPORT int32_t HidHandle(int32_t kind);
// Sends a command number; writes "I1"/"I0" after 2 and "F1"/"F0" after 3 into ack (2 bytes).
ORV_EXPORT int32_t CmdOutput(int32_t command, char* ack);
// Writes the reply to the last command into reply (50 bytes, blank-padded) and "sucess" into
// result (6 bytes) when a reply is there; otherwise leaves reply alone and writes "failed".
ORV_EXPORT int32_t CmdInput(char* reply, char* result);
// Sends a free-text command (NUL-terminated) in the Q1 form a UPS takes: the monitor's shutdown
// texts ("SK02", "SK02R9999", "RS02R0030", padded or cut) become "S02", "S02R9999", "S02R0030"
// with their CR. Nothing is read back and second is not written.
ORV_EXPORT int32_t Cmdtest(const char* text, char* second);
// Closes the open device; does nothing when none is open.
ORV_EXPORT int32_t CloseHandleDevice(void);
// After a HidHandle that opened nothing: 1 when a supported UPS was found that this user has
// no rights to open; its device path is then written into path (NUL-terminated, at most size
// bytes). 0 otherwise. Not one of the five calls: a caller without it loses only this hint.
ORV_EXPORT int32_t OrvDeniedDevice(char* path, int32_t size);

#ifdef __cplusplus
}
#endif
