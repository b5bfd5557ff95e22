#pragma once

#include "MonitorState.h"
#include "Timer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace lumora {

struct MonitorContext;
class UpsCommandSender;

// The shutdown executor: every road that ends in powering the computer off ends here.
//
// A countdown end calls begin() with the UPS command. The road clears the closer's report key,
// switches T_Shutdown on and starts the application closer `close`. When the closer reports
// ([Schema] ShutDown = "1"), the command goes to the UPS once over the link in use, the key goes
// back to "0" and the power-off is requested; a refused power-off is asked again every 5 seconds.
//
// The wait for the closer is bounded: a closer that cannot be started, or that has not reported
// after kCloserReportTimeoutMs, does not keep the computer running on a failing battery.
class ShutdownRoad : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPollIntervalMs = 100;
    static constexpr qint64 kCloserReportTimeoutMs = 150000;
    static constexpr qint64 kPowerOffRetryMs = 5000;

    // Event texts written by the road.
    static const QString kCloserNotStartedText;
    static const QString kCloserSilentText;
    static const QString kCommandNotSentText;
    static const QString kPowerOffFailedText;

    enum class Stage {
        Idle,              // nothing pending (also after a link change cancelled the wait)
        WaitingForCloser,  // T_Shutdown polls the closer's report
        PoweringOff,       // the command went out; the power-off was refused and is asked again
        PowerOffRequested  // the machine accepted the power-off
    };

    explicit ShutdownRoad(MonitorContext& ctx, QObject* parent = nullptr);
    ~ShutdownRoad() override;

    // The link objects that carry the command; either may be missing until its link exists.
    void setCommandSender(LinkMode link, UpsCommandSender* sender);

    // A countdown ended with this 9-byte command. While a road is pending only the command is
    // replaced: one closer at a time, and the command stored last is the one sent.
    void begin(const QByteArray& command);
    // The same, for a command that depends on the moment it goes out (the minutes until a
    // scheduled restore): buildAtSend builds it again just before it is sent.
    void begin(const QByteArray& command, std::function<QByteArray()> buildAtSend);

    // The deliberate change of link (the panel reset before the serial link starts) stops the wait
    // for the closer; the stored command stays and is not sent. Once the command has gone to the
    // UPS it will cut the power anyway, so the power-off is still pursued.
    void cancelForLinkChange();
    // A lost link (USB link loss) does not stop a road whose countdown has ended: the closer is
    // already closing the user's applications. The command is sent at the report if the link can
    // take it by then; the power-off is requested in any case.
    void onLinkLost();

    bool isPending() const {
        return stage_ == Stage::WaitingForCloser || stage_ == Stage::PoweringOff;
    }
    Stage stage() const { return stage_; }
    QByteArray command() const { return command_; }
    int closerStartCount() const { return closerStarts_; }
    Timer& shutdownTimer() { return shutdownTimer_; }
    // The absolute path of the closer in the program folder.
    QString closerPath() const;

Q_SIGNALS:
    // Every countdown end, before the closer starts: the serial link's AC-failure latch is set
    // from here.
    void countdownEnded();

private:
    void onTick();
    void startCloser();
    void goOn();  // the closer has reported, or will not
    void requestPowerOff();
    void appendEvent(const QString& text);

    MonitorContext& ctx_;
    Timer shutdownTimer_;
    UpsCommandSender* usbSender_ = nullptr;
    UpsCommandSender* serialSender_ = nullptr;

    Stage stage_ = Stage::Idle;
    QByteArray command_;
    std::function<QByteArray()> buildAtSend_;
    int closerStarts_ = 0;
    qint64 closerDeadline_ = 0;
    // False while the "0" that makes an old report harmless could not be written yet; until it
    // is, the key is not trusted and only the time-out moves the road on.
    bool reportCleared_ = false;
    qint64 nextPowerOffAt_ = 0;
    bool powerOffFailureLogged_ = false;
};

}  // namespace lumora
