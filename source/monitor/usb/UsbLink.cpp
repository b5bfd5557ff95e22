#include "UsbLink.h"

#include "AlarmTimings.h"
#include "AlarmWindows.h"
#include "Clock.h"
#include "ComboPort.h"
#include "HistorySampler.h"
#include "IniFile.h"
#include "LiveDisplay.h"
#include "LiveStatusPanel.h"
#include "MainForm.h"
#include "MessageBoxService.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "SerialLinkSide.h"
#include "TextForms.h"
#include "Timer.h"
#include "UsbLibrary.h"
#include "UsbReplies.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace lumora {

namespace {

// Marks the device as busy for the length of one exchange, waits included.
class ExchangeScope {
public:
    explicit ExchangeScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ExchangeScope() { flag_ = false; }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

private:
    bool& flag_;
};

QString latin1(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

}  // namespace

UsbLink::UsbLink(MonitorContext& context, MainForm& form, UsbDevice& device,
                 SerialLinkSide& serial, HistorySampler& sampler)
    : QObject(&form),
      ctx_(context),
      form_(form),
      device_(device),
      serial_(serial),
      sampler_(sampler) {
    setObjectName(QStringLiteral("UsbLink"));
    const auto makeTimer = [&](const char* name, qint64 interval) {
        return namedTimer(ctx_.clock, QString::fromLatin1(name), interval, &form);
    };
    connect_ = makeTimer("T_Connect", kConnectIntervalMs);
    poll_ = makeTimer("T_commandQ1", kPollIntervalMs);
    acFail_ = makeTimer("T_acfail", kAcFailIntervalMs);
    // The schedule checks are switched from here; what they check is the schedules' business.
    everyday_ = makeTimer("T_Everyday", kScheduleCheckIntervalMs);
    specialday_ = makeTimer("T_Specialday", kScheduleCheckIntervalMs);
    QObject::connect(connect_, &Timer::timeout, this, &UsbLink::connectTick);
    QObject::connect(poll_, &Timer::timeout, this, &UsbLink::pollTick);
    QObject::connect(acFail_, &Timer::timeout, this, &UsbLink::acFailTick);

    UsbStatus& u = usb();
    fitExchangeBuffer(u.deviceReply, kDeviceReplySize);
    fitExchangeBuffer(u.deviceResult, kDeviceResultSize);
    fitExchangeBuffer(u.commandAck, kCommandAckSize);
}

UsbStatus& UsbLink::usb() const { return ctx_.state.usb; }

AlarmWindows& UsbLink::alarms() const {
    static AlarmWindows none;
    return ctx_.alarms ? *ctx_.alarms : none;
}

LinkStartResult UsbLink::startUpHandshake() {
    const LinkStartResult result = handshake(Handshake::StartUp);
    // A library that cannot be called still gets its message box, but the monitor does not
    // give the UPS up until the next start: the connect retries run as after a missing UPS.
    if (!result.ok) connect_->start();
    return result;
}

void UsbLink::Connect() { handshake(Handshake::Connect); }

bool UsbLink::readReply(QByteArray& trimmed) {
    UsbStatus& u = usb();
    if (!device_.cmdInput(u.deviceReply, u.deviceResult).ok) return false;
    u.deviceReply = UsbReplies::trimmedInPlace(u.deviceReply);
    trimmed = UsbReplies::trimmedBlanks(u.deviceReply);
    return true;
}

LinkStartResult UsbLink::handshake(Handshake kind) {
    if (exchanging_) return {};
    ExchangeScope busy(exchanging_);
    const bool startUp = kind == Handshake::StartUp;
    UsbStatus& u = usb();
    LiveStatusPanel& panel = *form_.panel();
    const auto failed = [](const UsbCallResult& r) { return LinkStartResult{false, r.error}; };

    UsbCallResult r = device_.hidHandle(2);
    if (!r.ok) return failed(r);
    if (r.value != 0) {
        u.deviceKind = UsbDeviceKind::Kind2;
        panel.pictureNamed(QStringLiteral("PicBoostBuck"))->hide();
    } else {
        r = device_.hidHandle(1);
        if (!r.ok) return failed(r);
        if (r.value != 0) {
            u.deviceKind = UsbDeviceKind::Kind1;
            panel.pictureNamed(QStringLiteral("picAVR"))->hide();
        }
    }

    r = device_.cmdOutput(UsbCommand::IdentityQuery, u.commandAck);
    if (!r.ok) return failed(r);
    ctx_.clock.delay(kReplyWaitMs);
    const bool identityAcknowledged = u.commandAck == "I1";
    QByteArray reply;
    if (identityAcknowledged && !readReply(reply))
        return failed({false, QStringLiteral("The USB library gave no reply")});
    // Any identity that begins with "#" is read, a short one too: it is shown as it came.
    if (!identityAcknowledged || !UsbReplies::accepted(u.deviceResult, reply)) {
        if (!monitoredWithoutIdentity()) identityFailed(startUp, identityAcknowledged);
        return {};
    }
    panel.lastStatusLine->setText(latin1(reply));
    u.deviceReply = UsbReplies::fromLastHash(reply);
    fitExchangeBuffer(u.deviceReply, kDeviceReplySize);
    const UsbReplies::Identity id = UsbReplies::identity(u.deviceReply, u.deviceKind);
    panel.labelNamed(QStringLiteral("LblChangShang"))->setText(id.maker);
    panel.labelNamed(QStringLiteral("LblJiXing"))->setText(id.model);
    panel.labelNamed(QStringLiteral("LblBanBen"))->setText(id.version);

    r = device_.cmdOutput(UsbCommand::RatingQuery, u.commandAck);
    if (!r.ok) return failed(r);
    ctx_.clock.delay(kReplyWaitMs);
    if (u.commandAck != "F1") {
        // The link goes up without a new rating.
        if (startUp) Disconnect();
        linkUp();
        return {};
    }
    if (!readReply(reply)) return failed({false, QStringLiteral("The USB library gave no reply")});
    if (!UsbReplies::accepted(u.deviceResult, reply)) {
        // The poll that follows fails on the closed device and brings the link down again.
        Disconnect();
        linkUp();
        return {};
    }
    panel.lastStatusLine->setText(latin1(reply));
    const UsbReplies::Rating rating = UsbReplies::rating(reply, u.deviceKind);
    panel.labelNamed(QStringLiteral("LblBattery"))->setText(rating.batteryVoltage + " V");
    panel.labelNamed(QStringLiteral("LblVoltage"))->setText(rating.voltage + " V");
    panel.labelNamed(QStringLiteral("LblCurrent"))->setText(rating.current + " A");
    panel.labelNamed(QStringLiteral("LblFashion"))->setText(QStringLiteral("OFF LINE"));
    u.ratedBatteryVoltage = numericValue(rating.batteryVoltage);
    u.ratedVoltage = numericValue(rating.voltage);

    // Three probes; the third answer stands. The reply buffer is not cleared in between, so a
    // probe that writes nothing leaves the rating's first characters, which count as a sensor.
    sensorFromStatusLine_ = false;
    for (int i = 0; i < 3; ++i) {
        r = device_.cmdOutput(UsbCommand::TemperatureProbe, u.commandAck);
        if (!r.ok) return failed(r);
        ctx_.clock.delay(kReplyWaitMs);
        r = device_.cmdInput(u.deviceReply, u.deviceResult);
        if (!r.ok) return failed(r);
        u.temperatureAvailable = u.deviceReply.left(3) != " NN";
        panel.temperature.frame->setVisible(u.temperatureAvailable);
        panel.naPicture->setVisible(!u.temperatureAvailable);
    }
    linkUp();
    return {};
}

bool UsbLink::monitoredWithoutIdentity() {
    // Units answer the identification in other shapes (a NAK, other columns) or not at all. One
    // that answers the status query with a whole line is monitored all the same, with its
    // identity and rating unknown; whether it has a temperature sensor its status lines tell.
    QByteArray line;
    if (!queryStatus(line)) return false;
    UsbStatus& u = usb();
    LiveStatusPanel& panel = *form_.panel();
    for (const char* name :
         {"LblChangShang", "LblJiXing", "LblBanBen", "LblVoltage", "LblCurrent", "LblBattery"})
        panel.labelNamed(QString::fromLatin1(name))->setText(QStringLiteral("Unknown"));
    u.ratedVoltage = u.ratedBatteryVoltage = 0;
    u.temperatureAvailable = false;
    sensorFromStatusLine_ = true;
    panel.temperature.frame->hide();
    panel.naPicture->show();
    linkUp();
    return true;
}

void UsbLink::identityFailed(bool startUp, bool acknowledged) {
    UsbStatus& u = usb();
    if (acknowledged) {
        // An identity reply that is no identity.
        if (startUp)
            Disconnect();
        else
            device_.closeHandleDevice();
        return;
    }
    if (startUp && u.commandAck == "I0") {
        // A UPS that is there but may not be opened needs the udev rule, not a cable.
        const QString denied = device_.deniedDevice();
        const QString text = denied.isEmpty()
                                 ? QStringLiteral(
                                       "Please connect UPS device!\n\nFor a UPS on a "
                                       "serial port, choose its port under File, "
                                       "\"UPS  Setting Configure\" (Ctrl+S).")
                                 : QStringLiteral(
                                       "The UPS at %1 cannot be opened: no permission.\n"
                                       "Install the udev rule 60-lumora-ups.rules that comes with "
                                       "Lumora, then plug the UPS in again.")
                                       .arg(denied);
        ctx_.messages.show(nullptr, QMessageBox::Warning, QStringLiteral("Lumora"), text,
                           QMessageBox::Ok);
        Disconnect();
        return;
    }
    // Not even "I0": the device is closed and tried again a second later, also at start-up.
    device_.closeHandleDevice();
    if (startUp) connect_->start();
}

void UsbLink::linkUp() {
    connect_->stop();
    // The first poll after a connect comes on time: the first values and the connect records
    // wait for it. Its tick gives the leeway back for the polls after it.
    poll_->setLeeway(0);
    poll_->start();
    usb().batteryLowLatch = false;
}

void UsbLink::connectTick() {
    const ComboPortChoice choice =
        classifyComboPort(ReadIni(ctx_.iniPath(), "Mscomm", "ComboPort", ""));
    if (choice.kind == ComboPortChoice::Serial) {
        switchToSerial(*connect_, choice.comPort);
        return;
    }
    Connect();
}

void UsbLink::pollTick() {
    // The poll waits for the next wake-up of the program when that comes within a second (see
    // SerialLink's Timer1).
    poll_->setLeeway(kPollLeewayMs);
    // The settings are read once a poll: the link choice now, the rest from the same reading.
    const IniSnapshot settings = IniSnapshot::read(ctx_.iniPath());
    const ComboPortChoice choice = classifyComboPort(settings.value("Mscomm", "ComboPort", ""));
    if (choice.kind == ComboPortChoice::Serial) {
        switchToSerial(*poll_, choice.comPort);
        return;
    }
    poll(settings);
}

std::optional<UsbReplies::StatusLine> UsbLink::queryStatus(QByteArray& line) {
    UsbStatus& u = usb();
    // A call that cannot be made is skipped; the try then fails on its empty reply.
    device_.cmdOutput(UsbCommand::StatusQuery, u.commandAck);
    ctx_.clock.delay(kReplyWaitMs);
    u.deviceReply = QByteArray(kDeviceReplySize, ' ');
    device_.cmdInput(u.deviceReply, u.deviceResult);
    u.deviceReply = UsbReplies::trimmedInPlace(u.deviceReply);
    line = UsbReplies::trimmedBlanks(u.deviceReply);
    if (u.deviceResult != "sucess") return std::nullopt;
    return UsbReplies::statusLine(line);
}

void UsbLink::PollStatus() { poll(IniSnapshot::read(ctx_.iniPath())); }

void UsbLink::poll(const IniSnapshot& settings) {
    if (exchanging_) return;
    ExchangeScope busy(exchanging_);
    QByteArray line;
    std::optional<UsbReplies::StatusLine> status;
    for (int tries = 0;;) {
        // Only a line of the whole layout counts; a cut or garbled one is a failed try.
        status = queryStatus(line);
        if (status) break;
        if (tries >= kStatusTries - 1) break;
        ++tries;
        ctx_.clock.delay(kReplyWaitMs);
    }
    if (status)
        evaluate(line, *status, settings);
    else
        Disconnect();
    scheduleTail(settings);
}

void UsbLink::evaluate(const QByteArray& line, const UsbReplies::StatusLine& s,
                       const IniSnapshot& settings) {
    UsbStatus& u = usb();
    LiveStatusPanel& panel = *form_.panel();
    LiveDisplay::showLinkUp(panel);
    setControlMenu(true);
    panel.lastStatusLine->setText(latin1(line));

    // A field that holds no number keeps what it last said.
    const auto take = [](QString& value, const std::optional<QString>& field) {
        if (field) value = *field;
    };
    take(u.inputVoltage, s.inputVoltage);
    take(u.outputVoltage, s.outputVoltage);
    take(u.loadPercent, s.loadPercent);
    // Not probed: a number in the temperature field is the sensor's reading, as on the serial
    // link, and "--.-" the field of a unit without one.
    if (sensorFromStatusLine_) u.temperatureAvailable = s.temperatureC.has_value();
    u.temperatureRead = u.temperatureAvailable && s.temperatureC;
    if (u.temperatureRead) {
        u.temperatureC = *s.temperatureC;
        u.temperatureF = LiveDisplay::fahrenheitText(numericValue(u.temperatureC));
    } else {
        u.temperatureF = QStringLiteral("N/A");
    }
    take(u.frequency, s.frequency);
    take(u.batteryVoltage, s.batteryVoltage);

    if (s.set(39)) {
        LiveDisplay::applyUtilityPictures(panel, true);
        setSelfTestCommands(false);
        if (!u.acFailLatch) {
            // A missing delay is the first-run 5 s, not an alarm at once.
            const qint64 delay =
                roundHalfEven(readAlarmTiming(ctx_.iniPath(), AlarmTiming::CutACTimeMessage));
            u.acFailDelay = int(std::clamp<qint64>(delay, -32768, 32767));
            u.acShow = 0;
            acFail_->start();
            ctx_.records.AddMonthRecord(QStringLiteral("AC Fail"));
        }
        u.acFailLatch = true;
    } else {
        LiveDisplay::applyUtilityPictures(panel, false);
        acFail_->stop();
        alarms().utilityPresent();
        alarms().closeAcFailAlarm();
        setSelfTestCommands(true);
        if (u.acFailLatch) alarms().showAcRecovered();
        u.acFailLatch = false;
    }

    if (s.set(40)) {
        u.batteryLow = true;
        LiveDisplay::applyBatteryPictures(panel, true);
        alarms().showBatteryLowAlarm();
        if (!u.batteryLowLatch) ctx_.records.AddMonthRecord(QStringLiteral("Battery Low"));
    } else {
        u.batteryLow = false;
        LiveDisplay::applyBatteryPictures(panel, false);
        alarms().closeBatteryLowAlarm();
    }

    LiveDisplay::StateBits bits;
    bits.bypass = !s.set(41);
    bits.upsFault = s.set(42);
    bits.standby = s.set(43);
    LiveDisplay::applyModeAndHealthPictures(panel, bits, u.deviceKind == UsbDeviceKind::Kind2);

    if (!s.set(44)) alarms().selfTestNotRunning();

    if (ctx_.state.historyEnabled)
        sampler_.arm(settings.value("DataRecord", "HistoryTimerDelay", ""));

    showStatus();

    if (!u.upsConnected) {
        ctx_.records.AppendEventRow(QStringLiteral("UPS is Connect"));
        ctx_.records.WriteHistoryRow(HistoryValues::usbForm(u.historyTexts()),
                                     QStringLiteral("UPS is Connect!"),
                                     HistoryPlacement::ThroughRing);
    }
    u.upsConnected = true;
}

void UsbLink::showStatus() {
    UsbStatus& u = usb();
    LiveStatusPanel& panel = *form_.panel();
    if (const auto scale = LiveDisplay::scaleForRatedVoltage(u.ratedVoltage)) {
        LiveDisplay::applyVoltageScale(panel, *scale);
        ctx_.state.lowVoltageRange = *scale == LiveDisplay::VoltageScale::Low;
    }
    LiveDisplay::showVoltage(*panel.input.bar, *panel.input.value, u.inputVoltage);
    LiveDisplay::showVoltage(*panel.output.bar, *panel.output.value, u.outputVoltage);
    LiveDisplay::showLoad(panel, u.loadPercent);
    if (u.temperatureAvailable || sensorFromStatusLine_) {
        panel.temperature.frame->setVisible(u.temperatureRead);
        panel.naPicture->setVisible(!u.temperatureRead);
    }
    if (u.temperatureRead) LiveDisplay::showTemperature(panel, u.temperatureC, u.temperatureF);
    LiveDisplay::showFrequency(panel, u.frequency);
    const BatteryBlocks::Reading battery =
        u.battery.reading(numericValue(u.batteryVoltage), u.ratedBatteryVoltage, !u.acFailLatch);
    u.batteryBlocks = battery.blocks;
    u.batteryLevelText = LiveDisplay::showBatteryLevel(
        panel, LiveDisplay::batteryLevel(battery.volts, battery.blocks));
}

void UsbLink::scheduleTail(const IniSnapshot& settings) {
    UsbStatus& u = usb();
    u.batteryLowLatch = u.batteryLow;
    u.specialShutFlag = numericValue(settings.value("Schema", "SchemaSpecialShutFlag", ""));
    u.everyShutFlag = numericValue(settings.value("Schema", "SchemaEveryShutFlag", ""));
    // Special dates win over the weekly plan; without either flag both checks stay as they are.
    if (u.specialShutFlag == 1) {
        specialday_->start();
        everyday_->stop();
    } else if (u.everyShutFlag == 1) {
        everyday_->start();
        specialday_->stop();
    }
}

void UsbLink::acFailTick() {
    UsbStatus& u = usb();
    if (u.acShow == 0) {
        alarms().closeAcRecovered();
        u.acShow = 1;
    } else if (u.acShow < u.acFailDelay) {
        ++u.acShow;
    } else {
        acFail_->stop();
        alarms().openAcFailAlarm();
    }
}

void UsbLink::setSelfTestCommands(bool enabled) {
    form_.image(QStringLiteral("selftest"))->setEnabled(enabled);
    for (const char* name : {"MnuSelfTest", "MnuEspeTimeTest", "MnuTestLowVoltage"})
        form_.action(QString::fromLatin1(name))->setEnabled(enabled);
}

void UsbLink::setControlMenu(bool enabled) {
    if (auto* control = form_.child<QMenu>(QStringLiteral("MnuControl")))
        control->menuAction()->setEnabled(enabled);
}

void UsbLink::Disconnect() {
    // The records go first: whatever fails after them, the link loss is on file.
    ctx_.records.AppendEventRow(QStringLiteral("UPS is disconnect"));
    ctx_.records.WriteHistoryRow(HistoryValues::notAvailable(), QStringLiteral("UPS is Disconnect!"),
                                 HistoryPlacement::ThroughRing);
    resetLink(LiveDisplay::LinkReset::Disconnect);
}

void UsbLink::Init() { resetLink(LiveDisplay::LinkReset::Init); }

void UsbLink::resetLink(LiveDisplay::LinkReset kind) {
    const bool disconnect = kind == LiveDisplay::LinkReset::Disconnect;
    UsbStatus& u = usb();
    LiveDisplay::resetPanel(*form_.panel(), kind, ctx_.state.lowVoltageRange);
    setControlMenu(false);

    u.inputVoltage = u.outputVoltage = QString::number(ctx_.state.lowVoltageRange ? 90 : 0);
    u.loadPercent = u.temperatureC = u.frequency = QStringLiteral("0");
    u.batteryVoltage = QStringLiteral("0");
    u.temperatureF = QStringLiteral("00.0");
    u.batteryLevelText = QStringLiteral("0.0 %");
    u.deviceReply = QByteArray(kDeviceReplySize, ' ');

    if (disconnect) setSelfTestCommands(false);
    form_.image(QStringLiteral("cancel_t"))->setEnabled(false);

    sampler_.disarm();
    // A UPS that stops answering leaves "on battery" as the last state known: the alarm delay
    // of an outage goes on, and the outage is not seen afresh when the UPS answers again. Only
    // the change of link starts afresh.
    if (!disconnect) {
        acFail_->stop();
        u.acFailLatch = false;
        u.battery.forget();
    }
    device_.closeHandleDevice();
    if (disconnect) connect_->start();
    u.upsConnected = false;
    if (disconnect)
        alarms().closeAlarmsOnLinkLoss();
    else
        alarms().closeAlarmsOnLinkSwitch();
    poll_->stop();
    if (ctx_.stopShutdownRoad)
        ctx_.stopShutdownRoad(disconnect ? MonitorContext::RoadStop::LinkLost
                                         : MonitorContext::RoadStop::LinkSwitched);
    u.temperatureAvailable = false;
    sensorFromStatusLine_ = false;
}

void UsbLink::switchToSerial(Timer& from, int comPort) {
    const bool fromConnect = &from == connect_;
    if (!fromConnect) serial_.closeSerialPortIfOpen();
    connect_->stop();
    poll_->stop();
    serial_.disconnectR232();
    Init();
    acFail_->stop();
    // The serial link runs schedule checks of its own; this link's would go on beside them.
    everyday_->stop();
    specialday_->stop();
    ctx_.state.usbMode = LinkMode::Serial;
    if (fromConnect) serial_.closeSerialPortIfOpen();
    // The key is read again; should it have changed in between to no COM port, the port that
    // asked for the switch is kept.
    const ComboPortChoice again =
        classifyComboPort(ReadIni(ctx_.iniPath(), "Mscomm", "ComboPort", ""));
    serial_.startSerial(again.kind == ComboPortChoice::Serial ? again.comPort : comPort);
}

void UsbLink::startConnectRetries() { connect_->start(); }

}  // namespace lumora
