#pragma once

#include "MainForm.h"
#include "MessageBoxService.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "PowerControl.h"
#include "ProcessLauncher.h"
#include "RecordStores.h"
#include "TempFolder.h"
#include "UpsLinks.h"
#include "VirtualClock.h"
#include "WindowRegistry.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace lumora::test {

// Records what start-up and the exit paths ask of the links.
class RecordingUpsLinks : public UpsLinks {
public:
    LinkStartResult startUsb() override {
        calls << "startUsb";
        return usbResult;
    }
    LinkStartResult startSerial(int comPort) override {
        calls << QStringLiteral("startSerial %1").arg(comPort);
        return serialResult;
    }
    void closeUsbDevice() override { calls << "closeUsbDevice"; }
    void closeSerialPort() override { calls << "closeSerialPort"; }
    void stopSerialTimers() override { calls << "stopSerialTimers"; }

    QStringList calls;
    LinkStartResult usbResult;
    LinkStartResult serialResult;
};

// Accepts every power-off, or refuses the next `refusals` requests as logind would.
class NullPowerControl : public PowerControl {
public:
    PowerResult canPowerOff() override { return {true, {}}; }
    PowerResult powerOff() override {
        ++powerOffRequests;
        if (refusals > 0) {
            --refusals;
            return {false, QStringLiteral("Access denied")};
        }
        ++powerOffs;
        return {true, {}};
    }
    int powerOffs = 0;  // accepted
    int powerOffRequests = 0;
    int refusals = 0;
};

// A main window on the virtual clock in a fresh program folder, with every service recorded.
// Each case of a table builds its own.
class MonitorHarness {
public:
    MonitorHarness();
    ~MonitorHarness();

    // Builds the main window (the INI may be prepared before).
    MainForm& form();
    // The text part of every event line, oldest first.
    QStringList events() const;
    // Every row of a query on a record file of the program folder, columns joined with "|".
    QStringList rows(const QString& file, const QString& sql) const;
    // Status and the six values of every history row, oldest first.
    QStringList historyRows() const;
    // Today's "AC Fail|Battery Low|Schedule Down", empty when there is no row for today.
    QString todaysCounts() const;
    QString ini(const QString& section, const QString& key) const;
    void setIni(const QString& section, const QString& key, const QString& value) const;

    TempFolder dir;
    VirtualClock clock;
    RecordStores records{clock, dir.path()};
    RecordingMessageBoxService messages;
    NullPowerControl power;
    RecordingProcessLauncher launcher;
    WindowRegistry windows;
    MonitorState state;
    RecordingUpsLinks links;
    MonitorContext context{clock,    dir.path(), records, messages, power,
                           launcher, windows,    state,   nullptr,  {}};
    QList<int> endedWith;
    std::unique_ptr<MainForm> form_;
};

class MonitorFixture : public ::testing::Test, public MonitorHarness {};

}  // namespace lumora::test
