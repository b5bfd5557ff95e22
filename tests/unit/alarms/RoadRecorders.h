#pragma once

#include "IniFile.h"
#include "MessageBoxService.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "PowerControl.h"
#include "ProcessLauncher.h"
#include "RecordStores.h"
#include "ShutdownRoad.h"
#include "TempFolder.h"
#include "UpsCommandSender.h"
#include "WindowRegistry.h"

#include <QByteArrayList>

#include <functional>

namespace lumora::test {

// A power control that remembers every power-off request and refuses the first `refusals`.
class RecordingPowerControl : public PowerControl {
public:
    PowerResult canPowerOff() override { return {true, {}}; }
    PowerResult powerOff() override {
        ++requests;
        if (refusals > 0) {
            --refusals;
            return {false, QStringLiteral("Access denied")};
        }
        return {true, {}};
    }
    int requests = 0;
    int refusals = 0;
};

// A link that records the commands it was given. onSend runs as a command goes out, so a test
// can look at the world at that moment.
class RecordingCommandSender : public UpsCommandSender {
public:
    bool canSend() const override { return linkUp; }
    bool sendShutdownCommand(const QByteArray& nineBytes) override {
        if (onSend) onSend();
        sent << nineBytes;
        return true;
    }
    bool linkUp = true;
    QByteArrayList sent;
    std::function<void()> onSend;
};

// A shutdown road in a fresh program folder with every service recorded, on the clock and with
// the closer launcher that the test chooses.
template <class ClockType, class LauncherType>
struct RoadServices {
    RoadServices() {
        road.setCommandSender(LinkMode::Usb, &usb);
        road.setCommandSender(LinkMode::Serial, &serial);
    }

    QString ini(const QString& section, const QString& key) const {
        return ReadIni(dir.ini(), section, key, "");
    }
    void setIni(const QString& section, const QString& key, const QString& value) const {
        WriteIni(dir.ini(), section, key, value);
    }

    TempFolder dir;
    ClockType clock;
    RecordStores records{clock, dir.path()};
    RecordingMessageBoxService messages;
    WindowRegistry windows;
    MonitorState state;
    RecordingPowerControl powerControl;
    LauncherType closer;
    RecordingCommandSender usb;
    RecordingCommandSender serial;
    MonitorContext ctx{clock,  dir.path(), records, messages, powerControl,
                       closer, windows,    state,   nullptr,  {}};
    ShutdownRoad road{ctx};
};

}  // namespace lumora::test
