#include "UpsLinkSet.h"

#include "HistorySampler.h"
#include "MainForm.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "SerialLinkSide.h"
#include "UsbLibrary.h"
#include "UsbLink.h"

namespace lumora {

UpsLinkSet::UpsLinkSet(MonitorContext& context, MainForm& form, UsbDevice& device,
                       SerialLinkSide& serial)
    : device_(device), serial_(serial) {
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

}  // namespace lumora
