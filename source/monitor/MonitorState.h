#pragma once

#include "UsbStatus.h"
#include "serial/SerialLinkState.h"

namespace lumora {

// Which link talks to the UPS. The values are those the settings and records have always used:
// -1 for USB, 0 for the serial port.
enum class LinkMode { Usb = -1, Serial = 0 };

// The program-wide state that several windows share. One object lives for the whole run and is
// handed to every window that needs it; nothing of it is global.
struct MonitorState {
    LinkMode usbMode = LinkMode::Serial;
    // History sampling switch: on only when [DataRecord] HistoryZiLiao reads as the number 1.
    bool historyEnabled = false;
    // LowVoltageRange: the voltage meters show the 90-150 V scale (set from the rated voltage by
    // either link; read by the link-loss resets).
    bool lowVoltageRange = false;
    // The USB link's view of the UPS.
    UsbStatus usb;
    // The serial link's view of the UPS and the latches of its status evaluation.
    SerialLinkState serial;

    bool isUsb() const { return usbMode == LinkMode::Usb; }
};

}  // namespace lumora
