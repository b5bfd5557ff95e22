#include "ShutdownRoad.h"

#include "Clock.h"
#include "IniFile.h"
#include "MonitorContext.h"
#include "PowerControl.h"
#include "ProcessLauncher.h"
#include "RecordStores.h"
#include "TextForms.h"
#include "UpsCommandSender.h"

#include <QDir>
#include <QFileInfo>

namespace lumora {

namespace {
const QString kSchema = QStringLiteral("Schema");
const QString kShutDownKey = QStringLiteral("ShutDown");
}  // namespace

const QString ShutdownRoad::kCloserNotStartedText = QStringLiteral("Closer could not be started");
const QString ShutdownRoad::kCloserSilentText = QStringLiteral("Closer did not report");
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

void ShutdownRoad::begin(const QByteArray& command) { begin(command, {}); }

void ShutdownRoad::begin(const QByteArray& command, std::function<QByteArray()> buildAtSend) {
    command_ = command;
    buildAtSend_ = std::move(buildAtSend);
    Q_EMIT countdownEnded();
    // A closer is already at work (or has already reported): a second one would only fight it
    // for the windows, so the later countdown end just decides which command goes out.
    if (isPending()) return;

    // Clear the report key before anything can read it, so that a "1" left behind by an earlier
    // road that was never acted on is not taken for the report of the closer started now.
    reportCleared_ = writeIniValue(ctx_.iniPath(), kSchema, kShutDownKey, QStringLiteral("0"));
    stage_ = Stage::WaitingForCloser;
    powerOffFailureLogged_ = false;
    shutdownTimer_.setEnabled(true);
    startCloser();
}

void ShutdownRoad::startCloser() {
    ++closerStarts_;
    closerDeadline_ = ctx_.clock.now() + kCloserReportTimeoutMs;
    if (ctx_.launcher.startDetached(closerPath())) return;
    // Without a closer no report will ever come; the battery will not wait for one.
    appendEvent(kCloserNotStartedText);
    goOn();
}

void ShutdownRoad::cancelForLinkChange() {
    if (stage_ == Stage::WaitingForCloser) stage_ = Stage::Idle;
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
            } else if (numericValue(ReadIni(ctx_.iniPath(), kSchema, kShutDownKey, QString())) ==
                       1) {
                goOn();
                return;
            }
            if (ctx_.clock.now() >= closerDeadline_) {
                appendEvent(kCloserSilentText);
                goOn();
            }
            return;
        }
        case Stage::PoweringOff:
            if (ctx_.clock.now() >= nextPowerOffAt_) requestPowerOff();
            return;
        case Stage::Idle:
        case Stage::PowerOffRequested:
            return;
    }
}

void ShutdownRoad::goOn() {
    UpsCommandSender* sender = ctx_.state.isUsb() ? usbSender_ : serialSender_;
    if (buildAtSend_) command_ = buildAtSend_();
    const bool sent = sender && sender->canSend() && sender->sendShutdownCommand(command_);
    if (!sent) appendEvent(kCommandNotSentText);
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
        return;
    }
    // One row per road: a refusal that lasts would otherwise add a row every few seconds.
    if (!powerOffFailureLogged_) {
        appendEvent(kPowerOffFailedText);
        powerOffFailureLogged_ = true;
    }
    nextPowerOffAt_ = ctx_.clock.now() + kPowerOffRetryMs;
    shutdownTimer_.setEnabled(true);
}

void ShutdownRoad::appendEvent(const QString& text) {
    ctx_.records.AppendEventRow(text);
}

}  // namespace lumora
