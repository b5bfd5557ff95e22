#pragma once

#include <QObject>

#include "LiveDisplay.h"
#include "UpsLinks.h"
#include "UsbReplies.h"

namespace lumora {

class AlarmWindows;
class HistorySampler;
class IniSnapshot;
class MainForm;
class SerialLinkSide;
class Timer;
class UsbDevice;
struct MonitorContext;
struct UsbStatus;

// The monitor's link to the UPS over its USB library: the connect handshake on T_Connect, the
// start-up handshake, the status poll on T_commandQ1 with its evaluation, the AC-failure delay
// T_acfail, the link-loss reset Disconnect, the panel reset Init and the hand-over to the
// serial link. Its timers are children of the main window, named as the program knows them.
class UsbLink : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kConnectIntervalMs = 1000;
    static constexpr qint64 kPollIntervalMs = 4000;
    static constexpr qint64 kPollLeewayMs = 1000;  // how late T_commandQ1 may tick
    static constexpr qint64 kAcFailIntervalMs = 1000;
    static constexpr qint64 kScheduleCheckIntervalMs = 100;
    // The wait between a command and the read of its reply, and between two status tries.
    static constexpr qint64 kReplyWaitMs = 300;
    static constexpr int kStatusTries = 4;

    UsbLink(MonitorContext& context, MainForm& form, UsbDevice& device, SerialLinkSide& serial,
            HistorySampler& sampler);

    // The handshake that start-up runs once, inline. It ends with the poll on, or with the
    // connect retries on; a failure to call the library at all is returned for the message box.
    LinkStartResult startUpHandshake();
    // The handshake that each tick of T_Connect runs while the link is down.
    void Connect();
    void PollStatus();
    void Disconnect();
    void Init();
    // The serial link hands over to USB: the connect retries start.
    void startConnectRetries();

    Timer& connectTimer() const { return *connect_; }
    Timer& pollTimer() const { return *poll_; }
    Timer& acFailTimer() const { return *acFail_; }
    Timer& everydayTimer() const { return *everyday_; }
    Timer& specialdayTimer() const { return *specialday_; }

private:
    enum class Handshake { Connect, StartUp };
    LinkStartResult handshake(Handshake kind);
    bool readReply(QByteArray& trimmed);
    // One status query and its reply; the line when it is whole.
    std::optional<UsbReplies::StatusLine> queryStatus(QByteArray& line);
    // After an identity that could not be read: the link goes up when the UPS answers the status
    // query with a whole line.
    bool monitoredWithoutIdentity();
    // After an identity that could not be read from a UPS that gives no status line either.
    void identityFailed(bool startUp, bool acknowledged);
    void linkUp();
    // One poll, with the settings as they were when it began.
    void poll(const IniSnapshot& settings);
    void evaluate(const QByteArray& line, const UsbReplies::StatusLine& s,
                  const IniSnapshot& settings);
    void showStatus();
    void connectTick();
    void pollTick();
    void acFailTick();
    void scheduleTail(const IniSnapshot& settings);
    // The hand-over from either USB timer to COM comPort.
    void switchToSerial(Timer& from, int comPort);
    void resetLink(LiveDisplay::LinkReset kind);
    void setSelfTestCommands(bool enabled);
    void setControlMenu(bool enabled);
    AlarmWindows& alarms() const;
    UsbStatus& usb() const;

    MonitorContext& ctx_;
    MainForm& form_;
    UsbDevice& device_;
    SerialLinkSide& serial_;
    HistorySampler& sampler_;
    Timer* connect_;
    Timer* poll_;
    Timer* acFail_;
    Timer* everyday_;
    Timer* specialday_;
    // A handshake or a poll is talking to the device (possibly waiting): no second exchange
    // may start on the same device until it ends.
    bool exchanging_ = false;
    // The link went up without an identity, so the sensor was never probed: each status line
    // tells whether there is a temperature to show.
    bool sensorFromStatusLine_ = false;
};

}  // namespace lumora
