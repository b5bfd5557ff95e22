#include "SerialLink.h"

#include <QLabel>
#include <QMenu>

#include "AlarmWindows.h"
#include "Clock.h"
#include "ComboPort.h"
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
    // Padded with blanks or cut to nine bytes, as the UPS reads a fixed-length command.
    QByteArray bytes = command.left(kShutdownCommandBytes);
    bytes.append(QByteArray(kShutdownCommandBytes - bytes.size(), ' '));
    return port_.write(bytes).ok;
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
    if (auto* control = form_.findChild<QMenu*>(QStringLiteral("MnuControl")))
        control->menuAction()->setEnabled(enabled);
}

bool SerialLink::linkShownDown() const {
    const QLabel* down = form_.panel()->pictureNamed(QStringLiteral("PicDisconnect"));
    return down && !down->isHidden();
}

bool SerialLink::comboPortAsksForUsb() const {
    return classifyComboPort(ReadIni(ctx_.iniPath(), "Mscomm", "ComboPort", "")).kind ==
           ComboPortChoice::Usb;
}

void SerialLink::reopenIfGone() {
    if (wantedPort_ != 0 && !port_.isOpen()) port_.open(wantedPort_);
}

void SerialLink::identificationTick() {
    reopenIfGone();
    timer4_->stop();
    timer1_->stop();
    clearReply();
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
    timer4_->stop();
    timer9_->stop();
    port_.discardInput();
    if (timer8_->isEnabled()) return;
    send(serialQueryBytes(SerialQuery::Status));
    ctx_.state.serial.StatusReplyPending = true;
    timer8_->start();
}

void SerialLink::readerTick() {
    if (comboPortAsksForUsb()) {
        closeAcFailAlarmIfLoaded();
        DisconnectR232();
        handOverToUsb();
        return;
    }
    timer8_->stop();
    if (!readIdentification()) return;
    if (!readStatus()) return;
    evaluation_->chooseScheduleCheck();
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

    switch (read.outcome) {
        case IdentificationOutcome::TooShort:
            timer4_->start();
            return false;
        case IdentificationOutcome::Unanswered:
            return true;  // Timer9 asks again
        case IdentificationOutcome::RatingRejected:
        case IdentificationOutcome::Accepted:
        case IdentificationOutcome::NotIdentification:
            break;
    }
    // The UPS answers.
    timer9_->stop();
    s.SerialLinkUp = true;
    s.UpsConnected = true;
    timer4_->stop();
    if (read.outcome == IdentificationOutcome::RatingRejected) {
        timer4_->start();
        return false;
    }
    if (read.outcome == IdentificationOutcome::Accepted) {
        s.identity = read.identity;
        s.rating = read.rating;
        panel.showInSlot(QStringLiteral("PicConnect"));
        setControlMenu(true);
    }
    timer1_->start();
    return true;
}

bool SerialLink::readStatus() {
    SerialLinkState& s = ctx_.state.serial;
    if (!s.StatusReplyPending) return true;
    if (linkShownDown()) {
        // No identification accepted since the link came up or was lost.
        timer1_->stop();
        timer4_->start();
        return false;
    }
    s.StatusReplyPending = false;
    clearReply();
    const StatusReplyCut cut =
        cutStatusReply(readReply(), s.status, s.rating.RatedBatteryVoltage, s.TemperatureSupported);
    if (cut.isStatusReply) {
        s.SerialLinkUp = true;
        s.status = cut.values;
        if (cut.temperatureTaken) {
            QLabel& label = *form_.panel()->temperature.value;
            label.setTextFormat(Qt::PlainText);
            label.setText(s.status.TemperatureText);
        }
        evaluation_->evaluate();
    } else if (++s.BadReplyCount >= kBadRepliesForLinkLoss) {
        s.BadReplyCount = 0;
        timer1_->stop();
        timer4_->start();
    }
    // Nothing left of this reply may be read with the next one.
    port_.discardInput();
    port_.discardOutput();
    return true;
}

void SerialLink::linkLossTick() {
    SerialLinkState& s = ctx_.state.serial;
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

    if (comboPortAsksForUsb()) {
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
