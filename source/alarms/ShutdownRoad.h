#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "MonitorState.h"
#include "ShutdownCommand.h"
#include "Timer.h"

namespace lumora {

struct MonitorContext;
class UpsCommandSender;

// The shutdown executor: every road that ends in powering the computer off ends here.
//
// A countdown end calls begin() with the UPS command. The road clears the closer's report key,
// switches T_Shutdown on and starts the application closer `close`. When the closer reports
// ([Schema] ShutDown = "1"), the command goes to the UPS once over the link in use, in that link's
// form, the key goes back to "0" and the power-off is requested; a refused power-off is asked
// again every 5 seconds, and the user is told once why it failed.
//
// The road goes on once every closer the monitor started has ended: a closer of a cancelled
// road may still be saving documents when the next road begins, and its report cannot be told
// from the new closer's. The wait is bounded: a closer that cannot be started does not keep the
// computer running on a failing battery, and one still at work after kCloserReportTimeoutMs is
// ended (SIGTERM, then SIGKILL after kCloserEndGraceMs) before the command goes out. Once the
// command has gone out, nothing starts a second road.
class ShutdownRoad : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kPollIntervalMs = 100;
    static constexpr qint64 kCloserReportTimeoutMs = 150000;
    static constexpr qint64 kCloserEndGraceMs = 2000;
    // After SIGKILL: the kernel ends the process at once, but the road does not hang on one that
    // it cannot.
    static constexpr qint64 kKilledGraceMs = 1000;
    static constexpr qint64 kPowerOffRetryMs = 5000;

    // Event texts written by the road.
    static const QString kCloserNotStartedText;
    static const QString kCloserSilentText;
    static const QString kCloserEndedText;
    static const QString kCommandNotSentText;
    static const QString kPowerOffFailedText;

    enum class Stage {
        Idle,              // nothing pending (also after a link change cancelled the wait)
        WaitingForCloser,  // T_Shutdown polls the closer's report
        EndingClosers,     // past the bound: the closers still at work are being ended
        PoweringOff,       // the command went out; the power-off was refused and is asked again
        PowerOffRequested  // the machine accepted the power-off
    };

    explicit ShutdownRoad(MonitorContext& ctx, QObject* parent = nullptr);
    ~ShutdownRoad() override;

    // The link objects that carry the command; either may be missing until its link exists.
    void setCommandSender(LinkMode link, UpsCommandSender* sender);

    // A countdown ended with this 9-byte command (in the form of each link). While the road waits
    // for the closer only the command is replaced: one closer at a time, and the command stored
    // last is the one sent. Once the command has gone out, a countdown end changes nothing.
    // buildAtSend, when given, builds the command again just before it is sent (the minutes
    // until a scheduled restore count from that moment).
    void begin(const LinkCommands& commands, std::function<LinkCommands()> buildAtSend = {});

    // The deliberate change of link (the panel reset before the serial link starts) stops the wait
    // for the closer; the stored command stays and is not sent. Once the command has gone to the
    // UPS it will cut the power anyway, so the power-off is still pursued.
    void cancelForLinkChange();
    // A lost link (USB link loss) does not stop a road whose countdown has ended: the closer is
    // already closing the user's applications. The command is sent at the report if the link can
    // take it by then; the power-off is requested in any case.
    void onLinkLost();

    bool isPending() const {
        return stage_ == Stage::WaitingForCloser || stage_ == Stage::EndingClosers ||
               stage_ == Stage::PoweringOff;
    }
    // A road has begun and was not cancelled: no new alarm countdown is to open.
    bool isUnderway() const { return stage_ != Stage::Idle; }
    Stage stage() const { return stage_; }
    // The stored command in the form of the link in use.
    QByteArray command() const;
    int closerStartCount() const { return closerStarts_; }
    Timer& shutdownTimer() { return shutdownTimer_; }
    // The absolute path of the closer in the program folder.
    QString closerPath() const;
    // How long the road waits for its closers; kCloserReportTimeoutMs unless a test sets it.
    void setCloserBound(qint64 ms) { closerBoundMs_ = ms; }

Q_SIGNALS:
    // Every countdown end, before the closer starts: the serial link's AC-failure latch is set
    // from here.
    void countdownEnded();
    // What the main window's status line is to say has changed: while a refused power-off is
    // asked again after the command went out, when the UPS will cut the power; empty otherwise
    // (again once the power-off has gone through).
    void powerCutNoticeChanged(const QString& notice);

private:
    void onTick();
    void startCloser();
    void closerEnded(int closerStart);
    bool reportIsThere() const;
    // The closers have all ended: the road goes on, with a row when none left its report.
    void closersEnded();
    void signalClosers(int signal);
    void goOn();  // the closer has reported, or will not
    void requestPowerOff();
    void appendEvent(const QString& text);
    // The seconds until the UPS cuts the power, from the delay of the command that went out;
    // nothing when no command went out.
    std::optional<qint64> secondsUntilPowerCut() const;
    void updatePowerCutNotice();

    MonitorContext& ctx_;
    Timer shutdownTimer_;
    UpsCommandSender* usbSender_ = nullptr;
    UpsCommandSender* serialSender_ = nullptr;

    Stage stage_ = Stage::Idle;
    LinkCommands commands_;
    std::function<LinkCommands()> buildAtSend_;
    int closerStarts_ = 0;
    // Every closer this monitor started that has not ended yet, by start number; those of a
    // cancelled road included.
    QMap<int, quint64> runningClosers_;
    qint64 closerBoundMs_ = kCloserReportTimeoutMs;
    qint64 closerDeadline_ = 0;
    qint64 killAt_ = 0;
    bool killed_ = false;
    // False while the "0" that makes an old report harmless could not be written yet; until it
    // is, the key is not trusted and only the time-out moves the road on.
    bool reportCleared_ = false;
    qint64 nextPowerOffAt_ = 0;
    // The refusal is told once per road: a refusal that lasts would otherwise add a row and a
    // box every few seconds.
    bool powerOffFailureTold_ = false;
    // When the command went out, and the UPS's delay it carried; unset when none went out.
    qint64 commandSentAt_ = 0;
    std::optional<double> cutDelayMinutes_;
    QString powerCutNotice_;
};

}  // namespace lumora
