#include "ShutdownRoad.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <csignal>

#include "Clock.h"
#include "Diagnostics.h"
#include "IniFile.h"
#include "MessageBoxService.h"
#include "MonitorContext.h"
#include "PowerControl.h"
#include "ProcessLauncher.h"
#include "RecordStores.h"
#include "TextForms.h"
#include "UpsCommandSender.h"

namespace lumora {

namespace {
const QString kSchema = QStringLiteral("Schema");
const QString kShutDownKey = QStringLiteral("ShutDown");
}  // namespace

const QString ShutdownRoad::kCloserNotStartedText = QStringLiteral("Closer could not be started");
const QString ShutdownRoad::kCloserSilentText = QStringLiteral("Closer did not report");
const QString ShutdownRoad::kCloserEndedText = QStringLiteral("Closer ended without a report");
const QString ShutdownRoad::kCommandNotSentText =
    QStringLiteral("Shutdown command not sent to the UPS");
const QString ShutdownRoad::kPowerOffFailedText = QStringLiteral("Power Off Failed");

ShutdownRoad::ShutdownRoad(MonitorContext& ctx, QObject* parent)
    : QObject(parent), ctx_(ctx), shutdownTimer_(ctx.clock, kPollIntervalMs, this) {
    shutdownTimer_.setObjectName(QStringLiteral("T_Shutdown"));
    connect(&shutdownTimer_, &Timer::timeout, this, &ShutdownRoad::onTick);
}

ShutdownRoad::~ShutdownRoad() = default;

void ShutdownRoad::setCommandSender(LinkMode link, UpsCommandSender* sender) {
    (link == LinkMode::Usb ? usbSender_ : serialSender_) = sender;
}

QString ShutdownRoad::closerPath() const {
    return QFileInfo(QDir(ctx_.programFolder).filePath(QStringLiteral("close"))).absoluteFilePath();
}

QByteArray ShutdownRoad::command() const {
    return commands_.forLink(ctx_.state.usbMode);
}

void ShutdownRoad::begin(const LinkCommands& commands,
                         std::function<LinkCommands()> buildAtSend) {
    Q_EMIT countdownEnded();
    // The UPS already has its command and the power-off has been asked for: a second road would
    // close the applications again, send a second command and power off twice.
    if (stage_ == Stage::PoweringOff || stage_ == Stage::PowerOffRequested) return;
    commands_ = commands;
    buildAtSend_ = std::move(buildAtSend);
    // A closer is already at work: a second one would only fight it for the windows, so the
    // later countdown end just decides which command goes out.
    if (stage_ == Stage::WaitingForCloser || stage_ == Stage::EndingClosers) return;

    // Clear the report key before anything can read it, so that a "1" left behind by an earlier
    // road that was never acted on is not taken for the report of the closer started now.
    reportCleared_ = writeIniValue(ctx_.iniPath(), kSchema, kShutDownKey, QStringLiteral("0"));
    stage_ = Stage::WaitingForCloser;
    powerOffFailureTold_ = false;
    shutdownTimer_.setEnabled(true);
    startCloser();
}

void ShutdownRoad::startCloser() {
    const int start = ++closerStarts_;
    closerDeadline_ = ctx_.clock.now() + closerBoundMs_;
    const QPointer<ShutdownRoad> self(this);
    const auto ended = [self, start] {
        if (self) self->closerEnded(start);
    };
    if (const auto program = ctx_.launcher.startDetached(closerPath(), {}, ended)) {
        // A closer whose end cannot be seen is waited for through its report alone.
        if (ctx_.launcher.watchesEnds()) runningClosers_.insert(start, program);
        return;
    }
    // Without a closer no report will ever come; the battery will not wait for one.
    qCWarning(lcCloser) << "Cannot start the closer" << closerPath();
    appendEvent(kCloserNotStartedText);
    if (runningClosers_.isEmpty()) goOn();
}

void ShutdownRoad::closerEnded(int closerStart) {
    runningClosers_.remove(closerStart);
    if (!runningClosers_.isEmpty()) return;
    if (stage_ == Stage::WaitingForCloser || stage_ == Stage::EndingClosers) closersEnded();
}

void ShutdownRoad::closersEnded() {
    // The report is the closer's last write before it ends: what is not there now never comes.
    if (stage_ == Stage::WaitingForCloser && !reportIsThere()) {
        qCWarning(lcCloser) << "The closer ended without writing its report";
        appendEvent(kCloserEndedText);
    }
    goOn();
}

bool ShutdownRoad::reportIsThere() const {
    return reportCleared_ &&
           numericValue(ReadIni(ctx_.iniPath(), kSchema, kShutDownKey, QString())) == 1;
}

void ShutdownRoad::signalClosers(int signal) {
    // A closer may end in answer, which takes it off the list.
    const QList<quint64> programs = runningClosers_.values();
    for (const quint64 program : programs) {
        if (!ctx_.launcher.sendSignal(program, signal))
            qCWarning(lcCloser) << "Cannot signal the closer" << program << signal;
    }
}

void ShutdownRoad::cancelForLinkChange() {
    // The closers go on with their work; a new road waits for them.
    if (stage_ == Stage::WaitingForCloser || stage_ == Stage::EndingClosers) stage_ = Stage::Idle;
    if (stage_ != Stage::PoweringOff) shutdownTimer_.setEnabled(false);
}

void ShutdownRoad::onLinkLost() {
    // Deliberately nothing: the road goes on, and goOn() asks the link of the moment whether it
    // can take the command.
}

void ShutdownRoad::onTick() {
    switch (stage_) {
        case Stage::WaitingForCloser: {
            if (!reportCleared_) {
                reportCleared_ =
                    writeIniValue(ctx_.iniPath(), kSchema, kShutDownKey, QStringLiteral("0"));
            } else if (runningClosers_.isEmpty() && reportIsThere()) {
                goOn();
                return;
            }
            // The report alone does not move the road on while a closer it started still runs:
            // it may be the report of another closer. The closers' ends do (closerEnded).
            if (ctx_.clock.now() >= closerDeadline_) {
                qCWarning(lcCloser) << "The closer has not reported within"
                                    << closerBoundMs_ / 1000 << "seconds";
                appendEvent(kCloserSilentText);
                // A closer still at work would go on typing into the applications while the
                // computer powers off: it is asked to end, then ended.
                stage_ = Stage::EndingClosers;
                killAt_ = ctx_.clock.now() + kCloserEndGraceMs;
                killed_ = false;
                signalClosers(SIGTERM);
                // One that ended in answer has already moved the road on.
                if (stage_ == Stage::EndingClosers && runningClosers_.isEmpty()) goOn();
            }
            return;
        }
        case Stage::EndingClosers:
            if (!killed_ && ctx_.clock.now() >= killAt_) {
                qCWarning(lcCloser) << "The closer did not end when asked; killing it";
                killed_ = true;
                signalClosers(SIGKILL);
            } else if (killed_ && ctx_.clock.now() >= killAt_ + kKilledGraceMs) {
                // A process the kernel cannot end at once (stuck in the kernel) types nothing.
                qCWarning(lcCloser) << "The killed closer has not ended yet; going on";
                goOn();
            }
            return;
        case Stage::PoweringOff:
            if (ctx_.clock.now() >= nextPowerOffAt_)
                requestPowerOff();
            else
                updatePowerCutNotice();
            return;
        case Stage::Idle:
        case Stage::PowerOffRequested:
            return;
    }
}

void ShutdownRoad::goOn() {
    UpsCommandSender* sender = ctx_.state.isUsb() ? usbSender_ : serialSender_;
    if (buildAtSend_) commands_ = buildAtSend_();
    const bool sent = sender && sender->canSend() && sender->sendShutdownCommand(command());
    cutDelayMinutes_.reset();
    if (sent) {
        commandSentAt_ = ctx_.clock.now();
        cutDelayMinutes_ = shutdownCommandDelayMinutes(command());
    } else {
        qCWarning(lcPower) << "The shutdown command could not be sent to the UPS";
        appendEvent(kCommandNotSentText);
    }
    WriteIni(ctx_.iniPath(), kSchema, kShutDownKey, QStringLiteral("0"));
    // From here on the command is never sent again; only the power-off is repeated.
    stage_ = Stage::PoweringOff;
    requestPowerOff();
}

void ShutdownRoad::requestPowerOff() {
    const PowerResult result = ShutdownWindows(ctx_.power);
    if (result.ok) {
        stage_ = Stage::PowerOffRequested;
        shutdownTimer_.setEnabled(false);
        updatePowerCutNotice();
        return;
    }
    qCWarning(lcPower) << "Power-off refused:" << result.error;
    nextPowerOffAt_ = ctx_.clock.now() + kPowerOffRetryMs;
    shutdownTimer_.setEnabled(true);
    updatePowerCutNotice();
    if (!powerOffFailureTold_) {
        powerOffFailureTold_ = true;
        appendEvent(kPowerOffFailedText + QStringLiteral(": ") + result.error);
        // The UPS has its command and will cut the power whatever the computer does: the user
        // has to know how long is left to save the work by hand.
        const std::optional<qint64> left = secondsUntilPowerCut();
        const QString cut =
            left ? QStringLiteral("The UPS will cut the power in about %1 seconds. ").arg(*left)
                 : QString();
        // Nobody may be there to click: the box informs and does not wait.
        ctx_.messages.information(
            nullptr, QStringLiteral("Lumora"),
            QStringLiteral("The computer could not be powered off: %1\n\n%2Save your work and "
                           "shut the computer down now.")
                .arg(result.error, cut));
    }
}

std::optional<qint64> ShutdownRoad::secondsUntilPowerCut() const {
    if (!cutDelayMinutes_) return std::nullopt;
    const qint64 cutAt = commandSentAt_ + qint64(std::llround(*cutDelayMinutes_ * 60000));
    return std::max<qint64>(0, (cutAt - ctx_.clock.now() + 500) / 1000);
}

void ShutdownRoad::updatePowerCutNotice() {
    QString notice;
    if (stage_ == Stage::PoweringOff) {
        if (const std::optional<qint64> left = secondsUntilPowerCut()) {
            notice = *left > 0 ? QStringLiteral(
                                     "The UPS will cut the power in about %1 seconds: "
                                     "save your work and shut the computer down now.")
                                     .arg(*left)
                               : QStringLiteral(
                                     "The UPS will cut the power at any moment: save "
                                     "your work and shut the computer down now.");
        }
    }
    if (notice == powerCutNotice_) return;
    powerCutNotice_ = notice;
    Q_EMIT powerCutNoticeChanged(notice);
}

void ShutdownRoad::appendEvent(const QString& text) {
    ctx_.records.AppendEventRow(text);
}

}  // namespace lumora
