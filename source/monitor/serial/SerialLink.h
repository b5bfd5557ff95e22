#pragma once

#include <QByteArray>
#include <QObject>

#include "SerialPort.h"
#include "SerialStatusReply.h"
#include "UpsLinks.h"
#include "usb/SerialLinkSide.h"

namespace lumora {

class HistorySampler;
class IniSnapshot;
class MainForm;
class SerialStatusEvaluation;
class Timer;
struct MonitorContext;

// The monitor's link to a UPS on a serial port. A chain of the main window's timers drives it:
// Timer9 sends the identification sequence every 2 s until the UPS answers with "#", Timer8 reads
// the replies 1 s after the last query, Timer1 asks for the status every 4 s once the UPS is
// identified, and Timer4 handles a link loss 4 s after it is asked for and starts over. Every
// status reply goes through the status evaluation. The chain hands over to the USB link when
// [Mscomm] ComboPort asks for it.
//
// A port that could not be opened (at start-up, or after its adapter went away) is opened again
// by the identification retries, so the link comes back by itself once the device is back.
class SerialLink : public QObject, public SerialLinkSide {
    Q_OBJECT

public:
    static constexpr qint64 kIdentificationIntervalMs = 2000;  // Timer9
    static constexpr qint64 kReadDelayMs = 1000;               // Timer8, one-shot
    static constexpr qint64 kStatusIntervalMs = 4000;          // Timer1
    static constexpr qint64 kPollLeewayMs = 1000;              // how late Timer1 may tick
    static constexpr qint64 kLinkLossDelayMs = 4000;           // Timer4
    // Bad status replies in a row that make a link loss.
    static constexpr int kBadRepliesForLinkLoss = 3;
    // The UPS shutdown command: stored in this many bytes, sent up to its CR.
    static constexpr qsizetype kShutdownCommandBytes = 9;
    // How long the shutdown command may take to leave the port (it needs about 37 ms).
    static constexpr qint64 kCommandDrainMs = 500;

    SerialLink(MonitorContext& context, MainForm& form, SerialPort& port);
    ~SerialLink() override;

    // The sampler the status evaluation arms and link loss disarms (the link set owns it).
    void setSampler(HistorySampler* sampler);

    // Start-up: COM comPort (1..4) opened unless it is open, and the chain started. A port that
    // cannot be opened is reported, and the chain still starts, so it keeps trying to open it.
    LinkStartResult start(int comPort);
    // The USB link hands over to this one (its panel reset has run): as start(), and a port that
    // cannot be opened now is left to the chain's retries.
    void takeOver(int comPort);
    // The exit path closes the port; the chain no longer opens it again.
    void closePort();
    // The main window's unload on the serial link: the status, delay, link-loss, sampler and
    // schedule-check timers off.
    void stopTimers();

    // The serial link-loss reset: the panel shows a missing UPS, and the loss is recorded once per
    // link-up.
    void DisconnectR232();

    // The shutdown road's command: its nine stored bytes up to and with their CR (the blanks that
    // pad it stay behind), sent in one flushed write; false when it did not go out (port closed
    // or gone).
    bool canSend() const;
    bool sendShutdownCommand(const QByteArray& command);

    // SerialLinkSide: what start-up, the exit paths and the USB link's switch use.
    LinkStartResult startSerial(int comPort) override { return start(comPort); }
    void closeSerialPortIfOpen() override;
    void disconnectR232() override { DisconnectR232(); }
    void stopSerialTimers() override { stopTimers(); }
    HistoryValues historyValues() override;

    Timer& identificationTimer() const { return *timer9_; }
    Timer& readerTimer() const { return *timer8_; }
    Timer& statusTimer() const { return *timer1_; }
    Timer& linkLossTimer() const { return *timer4_; }
    SerialStatusEvaluation& evaluation() const { return *evaluation_; }
    SerialPort& port() const { return port_; }

Q_SIGNALS:
    // [Mscomm] ComboPort asks for USB: the serial chain has stopped and closed the port; the USB
    // link's connect retries are to start.
    void usbRequested();

private:
    void identificationTick();
    void statusTick();
    void readerTick();
    void linkLossTick();
    // Returns false when the tick ended early.
    bool readIdentification();
    bool readStatus(const IniSnapshot& settings);
    void handOverToUsb();
    static bool comboPortAsksForUsb(const IniSnapshot& settings);
    void closeAcFailAlarmIfLoaded();
    void send(const QByteArray& bytes);
    QByteArray readReply();
    void clearReply();
    void setControlMenu(bool enabled);
    bool linkShownDown() const;
    void reopenIfGone();
    // Writes why the port cannot be opened to standard error, once per cause.
    void reportOpen(const SerialPortResult& opened);
    void showLinkUp();
    // Timer1 on, its first tick on time.
    void startPolling();
    StatusReplyCut cutStatus(const QByteArray& reply);
    // A whole line is evaluated; anything else is one more bad reply in a row.
    void takeStatusReply(const StatusReplyCut& cut, const IniSnapshot& settings);

    MonitorContext& ctx_;
    MainForm& form_;
    SerialPort& port_;
    HistorySampler* sampler_ = nullptr;
    SerialStatusEvaluation* evaluation_;
    Timer* timer9_;
    Timer* timer8_;
    Timer* timer1_;
    Timer* timer4_;
    // The text of the current read.
    QByteArray SerialRxBuffer;
    // The port to open again when it is found closed; 0 once the program closed it on purpose.
    int wantedPort_ = 0;
    // Why the port last failed to open, already written out; empty while it opens.
    QString openFailure_;
    // What the next status tick does with what has come since the last status read.
    enum class LateReply {
        None,
        // The reply had begun but not ended: it is judged then.
        Unfinished,
        // Nothing had come, already counted as a bad reply: a whole line is still read then.
        Silent,
    };
    LateReply lateReply_ = LateReply::None;
    // The status query went out because the identification could not be read.
    bool statusProbe_ = false;
};

}  // namespace lumora
