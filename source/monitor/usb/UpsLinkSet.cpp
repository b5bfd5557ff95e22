#include "UpsLinkSet.h"

#include "ComboPort.h"
#include "HistorySampler.h"
#include "IniFile.h"
#include "MainForm.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "SerialLinkSide.h"
#include "Timer.h"
#include "UsbLibrary.h"
#include "UsbLink.h"

namespace lumora {

UpsLinkSet::UpsLinkSet(MonitorContext& context, MainForm& form, UsbDevice& device,
                       SerialLinkSide& serial)
    : ctx_(context), form_(form), device_(device), serial_(serial) {
    MonitorState& state = context.state;
    // Sampler and link belong to the main window, so their timers are found under it by name.
    sampler_ = new HistorySampler(
        context.clock, context.records, [&state] { return state.historyEnabled; },
        [&state, &serial] {
            return state.isUsb() ? HistoryValues::usbForm(state.usb.historyTexts())
                                 : serial.historyValues();
        },
        &form);
    usb_ = new UsbLink(context, form, device, serial, *sampler_);
}

UpsLinkSet::~UpsLinkSet() = default;

LinkStartResult UpsLinkSet::startUsb() { return usb_->startUpHandshake(); }

LinkStartResult UpsLinkSet::startSerial(int comPort) { return serial_.startSerial(comPort); }

void UpsLinkSet::closeUsbDevice() { device_.closeHandleDevice(); }

void UpsLinkSet::closeSerialPort() { serial_.closeSerialPortIfOpen(); }

void UpsLinkSet::stopSerialTimers() { serial_.stopSerialTimers(); }

bool UpsLinkSet::linkRunning() const {
    // Both links keep their timers on the main window under the names the program knows them by.
    for (const char* name : {"T_Connect", "T_commandQ1", "Timer9", "Timer8", "Timer1", "Timer4"})
        if (const Timer* timer = form_.findChild<Timer*>(QString::fromLatin1(name));
            timer && timer->isEnabled())
            return true;
    return false;
}

void UpsLinkSet::linkChosen() {
    if (linkRunning()) return;
    const ComboPortChoice choice =
        classifyComboPort(ReadIni(ctx_.iniPath(), "Mscomm", "ComboPort", ""));
    if (choice.kind == ComboPortChoice::Usb) {
        ctx_.state.usbMode = LinkMode::Usb;
        usb_->startConnectRetries();
    } else if (choice.kind == ComboPortChoice::Serial) {
        ctx_.state.usbMode = LinkMode::Serial;
        // A port that cannot be opened now is retried by the serial chain, which starts anyway.
        serial_.startSerial(choice.comPort);
    }
}

}  // namespace lumora
