#include "SerialLink.h"

#include <QLabel>
#include <QMenu>

#include "AlarmWindows.h"
#include "Clock.h"
#include "ComboPort.h"
#include "Diagnostics.h"
#include "HistorySampler.h"
#include "IniFile.h"
#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "Meter.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "SerialAlarmWindows.h"
#include "SerialDisplay.h"
#include "SerialFields.h"
#include "SerialIdentification.h"
#include "SerialQueries.h"
#include "SerialStatusEvaluation.h"
#include "SerialStatusReply.h"
#include "Timer.h"
#include "WindowRegistry.h"

namespace lumora {

SerialLink::SerialLink(MonitorContext& context, MainForm& form, SerialPort& port)
    : QObject(&form), ctx_(context), form_(form), port_(port) {
    setObjectName(QStringLiteral("SerialLink"));
    const auto makeTimer = [&](const char* name, qint64 interval) {
        return namedTimer(ctx_.clock, QString::fromLatin1(name), interval, &form);
    };
    timer9_ = makeTimer("Timer9", kIdentificationIntervalMs);
    timer8_ = makeTimer("Timer8", kReadDelayMs);
    timer1_ = makeTimer("Timer1", kStatusIntervalMs);
    timer4_ = makeTimer("Timer4", kLinkLossDelayMs);
    evaluation_ = new SerialStatusEvaluation(context, form);
    connect(timer9_, &Timer::timeout, this, &SerialLink::identificationTick);
    connect(timer8_, &Timer::timeout, this, &SerialLink::readerTick);
    connect(timer1_, &Timer::timeout, this, &SerialLink::statusTick);
    connect(timer4_, &Timer::timeout, this, &SerialLink::linkLossTick);
}

SerialLink::~SerialLink() = default;

void SerialLink::setSampler(HistorySampler* sampler) {
    sampler_ = sampler;
    evaluation_->setSampler(sampler);
}

LinkStartResult SerialLink::start(int comPort) {
    wantedPort_ = comPort;
    LinkStartResult result;
    if (!port_.isOpen() || port_.portNumber() != comPort) {
        const SerialPortResult opened = port_.open(comPort);
        reportOpen(opened);
        result = {opened.ok, opened.error};
    }
    // Also after a failed open: the identification retries open the port once it is there.
    timer9_->start();
    return result;
}

void SerialLink::takeOver(int comPort) {
    start(comPort);
}

void SerialLink::closePort() {
    wantedPort_ = 0;
    if (port_.isOpen()) port_.close();
}

void SerialLink::closeSerialPortIfOpen() {
    closePort();
}

void SerialLink::stopTimers() {
    timer1_->stop();
    timer4_->stop();
    if (sampler_) sampler_->disarm();
    evaluation_->stopTimers();
}

HistoryValues SerialLink::historyValues() {
    return SerialDisplay::historyValues(ctx_.state.serial.status);
}

bool SerialLink::canSend() const {
    return port_.isOpen();
}

bool SerialLink::sendShutdownCommand(const QByteArray& command) {
    // At most the nine bytes of the stored command, and nothing after its CR: the UPS reads a
    // command up to its CR, and the blanks that pad the stored form would reach it in front of
    // the next query ("     Q1").
    QByteArray bytes = command.left(kShutdownCommandBytes);
    if (const qsizetype cr = bytes.indexOf('\r'); cr >= 0) bytes.truncate(cr + 1);
    if (!port_.write(bytes).ok) return false;
    // A write only hands the bytes to the driver; at 2400 baud they need about 37 ms to leave.
    // They are on the line before the power-off is asked for and before anything may clear the
    // queue.
    if (!port_.drain(kCommandDrainMs))
        qCWarning(lcSerial) << "The shutdown command had not left COM" << port_.portNumber()
                            << "after" << kCommandDrainMs << "ms";
    return true;
}

void SerialLink::send(const QByteArray& bytes) {
    // A port that is closed or gone fails the write; the missing reply then tells the chain.
    port_.write(bytes);
}

QByteArray SerialLink::readReply() {
    SerialRxBuffer += port_.readAll();
    form_.panel()->lastStatusLine->setText(serialReplyText(SerialRxBuffer));
    return SerialRxBuffer;
}

void SerialLink::clearReply() {
    SerialRxBuffer.clear();
    form_.panel()->lastStatusLine->clear();
}

void SerialLink::setControlMenu(bool enabled) {
    if (auto* control = form_.child<QMenu>(QStringLiteral("MnuControl")))
        control->menuAction()->setEnabled(enabled);
}

bool SerialLink::linkShownDown() const {
    const QLabel* down = form_.panel()->pictureNamed(QStringLiteral("PicDisconnect"));
    return down && !down->isHidden();
}

bool SerialLink::comboPortAsksForUsb(const IniSnapshot& settings) {
    return classifyComboPort(settings.value("Mscomm", "ComboPort", "")).kind ==
           ComboPortChoice::Usb;
}

void SerialLink::reopenIfGone() {
    if (wantedPort_ != 0 && !port_.isOpen()) reportOpen(port_.open(wantedPort_));
}

void SerialLink::reportOpen(const SerialPortResult& opened) {
    if (opened.ok) {
        openFailure_.clear();
        return;
    }
    // Said once per cause: the retries every few seconds would otherwise flood the journal.
    if (opened.error == openFailure_) return;
    openFailure_ = opened.error;
    qCWarning(lcSerial).noquote() << opened.error << "- trying again every few seconds";
}

void SerialLink::identificationTick() {
    reopenIfGone();
    timer4_->stop();
    timer1_->stop();
    clearReply();
    lateReply_ = LateReply::None;
    statusProbe_ = false;
    port_.discardInput();
    if (timer8_->isEnabled()) return;  // a read is pending: one sequence in flight at a time

    // A status query that the reader left pending belongs to the link that was lost; its reply
    // will never come, and the identification's replies must not be taken for it.
    ctx_.state.serial.StatusReplyPending = false;
    send(serialQueryBytes(SerialQuery::Identification));
    ctx_.clock.delay(kIdentificationToRatingMs);
    send(serialQueryBytes(SerialQuery::Rating));
    ctx_.state.serial.InfoReplyPending = true;
    ctx_.clock.delay(kRatingToProbeMs);
    for (int i = 0; i < kTemperatureProbeRepeats; ++i)
        send(serialQueryBytes(SerialQuery::TemperatureProbe));
    timer8_->start();
}

void SerialLink::statusTick() {
    // When the status query goes out within the poll makes no difference to what is shown, so
    // the next one waits for the next wake-up of the program (the window's clock, the history
    // sample) when that comes within a second, rather than waking the program on its own.
    timer1_->setLeeway(kPollLeewayMs);
    timer4_->stop();
    timer9_->stop();
    if (lateReply_ != LateReply::None && !timer8_->isEnabled()) {
        // The last reply had not ended, or not begun, when it was read; what has come since
        // completes it, or it is a bad reply after all (counted once).
        const bool counted = lateReply_ == LateReply::Silent;
        lateReply_ = LateReply::None;
        const StatusReplyCut cut = cutStatus(readReply());
        if (cut.isWhole() || !counted) takeStatusReply(cut, IniSnapshot::read(ctx_.iniPath()));
        if (!timer1_->isEnabled()) return;  // that was the third bad reply in a row
    }
    port_.discardInput();
    if (timer8_->isEnabled()) return;
    send(serialQueryBytes(SerialQuery::Status));
    ctx_.state.serial.StatusReplyPending = true;
    timer8_->start();
}

void SerialLink::readerTick() {
    // The settings are read once a tick: the link choice now, the rest from the same reading.
    const IniSnapshot settings = IniSnapshot::read(ctx_.iniPath());
    if (comboPortAsksForUsb(settings)) {
        closeAcFailAlarmIfLoaded();
        DisconnectR232();
        handOverToUsb();
        return;
    }
    timer8_->stop();
    if (!readIdentification()) return;
    if (!readStatus(settings)) return;
    evaluation_->chooseScheduleCheck(settings);
}

bool SerialLink::readIdentification() {
    SerialLinkState& s = ctx_.state.serial;
    if (!s.InfoReplyPending) return true;
    s.InfoReplyPending = false;
    const IdentificationRead read = decodeIdentificationRead(readReply());

    LiveStatusPanel& panel = *form_.panel();
    if (read.TemperatureSupported) {
        s.TemperatureSupported = *read.TemperatureSupported;
        panel.temperature.frame->setVisible(s.TemperatureSupported);
        panel.naPicture->setVisible(!s.TemperatureSupported);
    }

    timer9_->stop();
    timer4_->stop();
    if (read.outcome != IdentificationOutcome::Accepted) {
        // Units answer the identification in other shapes (a NAK, other columns) or not at all.
        // One that answers the status query with whole lines is monitored all the same, with its
        // identity unknown; the status query's reply decides between that and a link loss.
        s.identified = false;
        s.identity = {};
        s.rating = {};
        statusProbe_ = true;
        send(serialQueryBytes(SerialQuery::Status));
        s.StatusReplyPending = true;
        timer8_->start();
        return false;
    }
    s.SerialLinkUp = true;
    s.UpsConnected = true;
    s.identified = true;
    s.identity = read.identity;
    s.rating = read.rating;
    showLinkUp();
    startPolling();
    return true;
}

void SerialLink::startPolling() {
    // The first status query after the link comes up goes out on time: the first values and
    // the connect records wait for it. Its tick gives the leeway back for the polls after it.
    timer1_->setLeeway(0);
    timer1_->start();
}

void SerialLink::showLinkUp() {
    form_.panel()->showInSlot(QStringLiteral("PicConnect"));
    setControlMenu(true);
}

StatusReplyCut SerialLink::cutStatus(const QByteArray& reply) {
    SerialLinkState& s = ctx_.state.serial;
    return cutStatusReply(reply, s.status, s.batteryBlocks, s.rating.RatedBatteryVoltage,
                          s.TemperatureSupported);
}

void SerialLink::takeStatusReply(const StatusReplyCut& cut, const IniSnapshot& settings) {
    SerialLinkState& s = ctx_.state.serial;
    if (cut.isWhole()) {
        s.SerialLinkUp = true;
        // Bad replies make a link loss only in a row: isolated glitches hours apart are noise.
        s.BadReplyCount = 0;
        s.status = cut.values;
        LiveStatusPanel& panel = *form_.panel();
        if (s.TemperatureSupported) {
            // A line without a temperature shows as from a unit without a sensor.
            panel.temperature.frame->setVisible(cut.temperatureTaken);
            panel.naPicture->setVisible(!cut.temperatureTaken);
        }
        if (cut.temperatureTaken) {
            QLabel& label = *panel.temperature.value;
            label.setTextFormat(Qt::PlainText);
            label.setText(s.status.TemperatureText);
        }
        evaluation_->evaluate(settings);
    } else if (++s.BadReplyCount >= kBadRepliesForLinkLoss) {
        s.BadReplyCount = 0;
        timer1_->stop();
        timer4_->start();
    }
}

bool SerialLink::readStatus(const IniSnapshot& settings) {
    SerialLinkState& s = ctx_.state.serial;
    if (!s.StatusReplyPending) return true;
    if (linkShownDown() && !statusProbe_) {
        // No identification accepted since the link came up or was lost.
        timer1_->stop();
        timer4_->start();
        return false;
    }
    s.StatusReplyPending = false;
    // The reply is read afresh. Its label is set from it at once, so it is not cleared first:
    // the label then changes only when the reply does.
    SerialRxBuffer.clear();
    const StatusReplyCut cut = cutStatus(readReply());
    if (statusProbe_) {
        statusProbe_ = false;
        if (!cut.isWhole()) {
            // Neither an identification nor a status line: no UPS this program can read.
            timer4_->start();
            port_.discardInput();
            return false;
        }
        s.UpsConnected = true;
        showLinkUp();
        startPolling();
    }
    if (cut.line == StatusLine::Unfinished && port_.isOpen()) {
        // A slow unit's line may still be on its way: it is judged when the next query is due.
        lateReply_ = LateReply::Unfinished;
        return true;
    }
    takeStatusReply(cut, settings);
    // Nothing at all is a bad reply at once, so a silent UPS is lost in good time; a slow unit's
    // line that comes before the next query is still read then.
    if (SerialRxBuffer.isEmpty() && port_.isOpen() && timer1_->isEnabled())
        lateReply_ = LateReply::Silent;
    // Nothing left of this reply may be read with the next one. What waits to be sent was
    // written on purpose (a query, the shutdown command) and is not thrown away.
    port_.discardInput();
    return true;
}

void SerialLink::linkLossTick() {
    SerialLinkState& s = ctx_.state.serial;
    lateReply_ = LateReply::None;
    s.UpsConnected = false;
    DisconnectR232();
    timer1_->stop();
    timer9_->stop();
    clearReply();
    // A UPS that stops answering during an outage is no reason to forget it: a running AC-failure
    // countdown goes on (the hand-over to USB, a deliberate change, still closes it).

    const double bottom = SerialDisplay::voltageScaleBottom(ctx_.state.lowVoltageRange);
    LiveStatusPanel& panel = *form_.panel();
    panel.input.bar->setValue(bottom);
    panel.output.bar->setValue(bottom);
    s.status.SerialInputVoltage = bottom;
    s.status.SerialOutputVoltage = bottom;

    if (comboPortAsksForUsb(IniSnapshot::read(ctx_.iniPath()))) {
        closeAcFailAlarmIfLoaded();
        handOverToUsb();
        return;
    }
    // Timer4 stays on; the first identification tick, 2 s from now, switches it off.
    timer9_->start();
}

void SerialLink::closeAcFailAlarmIfLoaded() {
    if (!SerialStatusEvaluation::serialAlarms(ctx_).acFailAlarmLoaded()) return;
    SerialStatusEvaluation::alarms(ctx_).closeAcFailAlarm();
    ctx_.state.serial.AcFailAlarmRaised = false;
}

void SerialLink::handOverToUsb() {
    lateReply_ = LateReply::None;
    statusProbe_ = false;
    ctx_.state.serial.batteryBlocks.forget();
    for (Timer* timer : {timer4_, timer1_, timer8_, timer9_}) timer->stop();
    // The USB link runs schedule checks of its own; this link's would go on beside them.
    for (const char* check : {"SchemaEveryTime", "SchemaSpecialTime"})
        if (auto* timer = form_.findChild<Timer*>(QString::fromLatin1(check))) timer->stop();
    closePort();
    ctx_.state.usbMode = LinkMode::Usb;
    Q_EMIT usbRequested();
}

void SerialLink::DisconnectR232() {
    SerialLinkState& s = ctx_.state.serial;
    LiveStatusPanel& panel = *form_.panel();
    SerialDisplay::showLinkLost(panel);
    setControlMenu(false);
    s.status.SerialLoadPercent = QStringLiteral("0");
    s.status.SerialBatteryLevel = 0;
    s.status.SerialTemperature = 0;

    // The data plot's caption, in every plot window that is open; none is opened for it.
    for (QWidget* plot : ctx_.windows.openWindows(QStringLiteral("frmPaintPicture")))
        if (auto* caption = plot->findChild<QLabel*>(QStringLiteral("LblTemperature")))
            caption->setText(QStringLiteral("0F"));

    SerialStatusEvaluation::setSelfTestCommands(form_, false);
    if (sampler_) sampler_->disarm();

    if (s.SerialLinkUp) {
        s.SerialLinkUp = false;
        ctx_.records.AppendEventRow(QStringLiteral("UPS is disconnect"));
        ctx_.records.WriteHistoryRow(HistoryValues::notAvailable(),
                                     QStringLiteral("UPS is Disconnect!"),
                                     HistoryPlacement::ThroughRing);
    }
}

}  // namespace lumora
