#pragma once

#include <QDir>
#include <QString>

#include <functional>

namespace lumora {

class Clock;
class RecordStores;
class MessageBoxService;
class PowerControl;
class ProcessLauncher;
class WindowRegistry;
class UpsLinks;
class AlarmWindows;
class ShutdownRoad;
struct MonitorState;

// The services the monitor's windows are built with. main() fills it with the real ones, tests
// with fakes; nothing in the monitor creates a service of its own.
struct MonitorContext {
    Clock& clock;
    QString programFolder;
    RecordStores& records;
    MessageBoxService& messages;
    PowerControl& power;
    ProcessLauncher& launcher;
    WindowRegistry& windows;
    MonitorState& state;
    UpsLinks* links = nullptr;
    // The power-alarm windows; nullptr: none is built into this program yet.
    AlarmWindows* alarms = nullptr;
    // Stops the shutdown road (its T_Shutdown). Disconnect calls it with LinkLost, the switch
    // to the serial link with LinkSwitched; the road decides what each means once a countdown
    // has ended. Empty: there is no road to stop.
    enum class RoadStop { LinkLost, LinkSwitched };
    std::function<void(RoadStop)> stopShutdownRoad = {};
    // Ends the process at once (exit paths); tests record the call instead.
    std::function<void(int code)> endProgram = {};
    // The shutdown road every countdown end hands its command to; nullptr: none in this program.
    ShutdownRoad* road = nullptr;
    // The settings window has moved the serial port to COM comPort (1..4): the serial link is to
    // keep that port open from now on, and retry it while it cannot be opened. Empty: no serial
    // link in this program.
    std::function<void(int comPort)> serialPortMoved = {};
    // The settings window has saved a link choice in [Mscomm] ComboPort: when no link runs, the
    // chosen one is to start. Empty: no links in this program.
    std::function<void()> linkChosen = {};

    QString file(const QString& name) const { return QDir(programFolder).filePath(name); }
    // The settings file is read on every poll: its path is made once for the folder.
    QString iniPath() const {
        if (iniPathFolder_ != programFolder || iniPath_.isEmpty()) {
            iniPath_ = file(QStringLiteral("UpsConfigure.ini"));
            iniPathFolder_ = programFolder;
        }
        return iniPath_;
    }

    // iniPath()'s path and the folder it was made for.
    mutable QString iniPath_ = {};
    mutable QString iniPathFolder_ = {};
};

}  // namespace lumora
