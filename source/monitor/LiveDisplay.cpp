/*
 * Turns reading texts and status bits into what the live panel shows: meter positions, label texts
 * and which pictures are visible. Nothing is remembered here; the panel holds all the state, so
 * what a call does not set stays as an earlier call left it. The voltage scale has to be applied
 * before a voltage is shown, because the reading is held within the range the meter has at that
 * moment. A lost or switched link goes through resetPanel(), and the next readings and status bits
 * then fill the panel again.
 */
#include "LiveDisplay.h"

#include "LiveStatusPanel.h"
#include "Meter.h"
#include "TextForms.h"

#include <QLocale>

#include <cmath>

namespace lumora::LiveDisplay {

namespace {

// A name the panel has no picture for is passed over, so a misspelt one changes nothing and gives
// no error.
void setShown(LiveStatusPanel& panel, const char* name, bool shown) {
    if (QLabel* picture = panel.pictureNamed(QString::fromLatin1(name))) picture->setVisible(shown);
}

// The meter's reading or its nearest end.
void pinned(Meter& meter, double value) {
    // With a range of 90 to 150, 163 is set as 150 and 40 as 90. NaN fails both comparisons and
    // ends at the minimum.
    if (value > meter.minimum() && value < meter.maximum())
        meter.setValue(value);
    else if (value >= meter.maximum())
        meter.setValue(meter.maximum());
    else
        meter.setValue(meter.minimum());
}

}  // namespace

// 120 gives Low and 230 gives High. 0 or less, 150 to 160 with both ends, and 280 or more belong
// to no scale, and the caller has to cope with the empty result.
std::optional<VoltageScale> scaleForRatedVoltage(double v) {
    if (v > 0 && v < 150) return VoltageScale::Low;
    if (v > 160 && v < 280) return VoltageScale::High;
    return std::nullopt;
}

// Seven even steps, 10 V apart on the low scale and 20 V on the high one; the first and last must
// equal the range set in applyVoltageScale().
QStringList voltageTicks(VoltageScale scale) {
    if (scale == VoltageScale::Low) return {"90", "100", "110", "120", "130", "140", "150"};
    return {"160", "180", "200", "220", "240", "260", "280"};
}

void applyVoltageScale(LiveStatusPanel& panel, VoltageScale scale) {
    const bool low = scale == VoltageScale::Low;
    const QStringList ticks = voltageTicks(scale);
    for (LiveStatusPanel::MeterPanel* meter : {&panel.input, &panel.output}) {
        meter->bar->setRange(low ? 90 : 160, low ? 150 : 280);
        for (int i = 0; i < meter->ticks.size() && i < ticks.size(); ++i)
            meter->ticks[i]->setText(ticks[i]);
    }
}

// The label repeats the text as given even when the meter is held at an end: "163" on the low
// scale reads "163 V" beside a meter at 150.
void showVoltage(Meter& meter, QLabel& label, const QString& voltageText) {
    pinned(meter, numericValue(voltageText));
    label.setText(voltageText + QStringLiteral(" V"));
}

void showLoad(LiveStatusPanel& panel, const QString& loadText) {
    const double v = numericValue(loadText);
    Meter& bar = *panel.load.bar;
    if (v > bar.minimum()) {
        bar.setValue(v);  // a reading above the range is refused; the label repeats the meter
        panel.load.value->setText(signedNumberText(bar.value(), Precision::Double) +
                                  QStringLiteral(" %"));
    } else {
        panel.load.value->setText(QStringLiteral("0 %"));
        bar.setValue(0);
    }
}

void showTemperature(LiveStatusPanel& panel, const QString& celsiusText,
                     const QString& fahrenheitText) {
    // The meter is set in Celsius while the label carries both units: "25" and "77.0" give "77.0
    // F(25 C)".
    Meter& bar = *panel.temperature.bar;
    if (numericValue(fahrenheitText) > bar.minimum()) {
        bar.setValue(numericValue(celsiusText));
        panel.temperature.value->setText(fahrenheitText + QStringLiteral(" F(") + celsiusText +
                                         QStringLiteral(" C)"));
    } else {
        panel.temperature.value->setText(QStringLiteral("0 F(C)"));
    }
}

void showFrequency(LiveStatusPanel& panel, const QString& frequencyText) {
    Meter& bar = *panel.frequency.bar;
    const double f = numericValue(frequencyText);
    // At or below the lower end only the label changes; the meter stays where it last stood.
    if (f > bar.minimum()) {
        bar.setValue(f);
        panel.frequency.value->setText(frequencyText + QStringLiteral(" Hz"));
    } else {
        panel.frequency.value->setText(QStringLiteral("0 Hz"));
    }
}

// Halves go to the even neighbour: 30 V is 2.5 blocks and gives 2, 42 V is 3.5 and gives 4. A
// result of 0 or less tells BatteryBlocks::reading() that the rating is of no use and the count
// must come from a reading.
int batteryBlocks(double ratedBatteryVoltage) {
    const double blocks = ratedBatteryVoltage / 12.0;
    // Checked before the conversion, as turning NaN or an infinity into an int is undefined.
    if (!std::isfinite(blocks) || std::fabs(blocks) > 32767) return 0;
    return int(roundHalfEven(blocks));
}

// n must be at least 1. Two blocks at 25.5 V are 5.5 V into a span of 8 V: 0.6875, cut to 0.687,
// so the level is about 68.7.
double batteryLevel(double b, int n) {
    if (b >= 14.0 * n) return 100;
    if (b < 10.0 * n) return 0;
    // The fraction of the way from 10 V to 14 V per block, in single precision and at most
    // seven significant digits, cut (not rounded) to three places.
    const float p = float((b - 10.0 * n) / (4.0 * n));
    // Seven digits remove the error of single precision before the cut: one block at 12.8 V is
    // 0.7, held as 0.69999999, which would otherwise be cut to 0.699.
    const double seven = QString::number(double(p), 'g', 7).toDouble();
    QString plain = QString::number(seven, 'f', 10);
    const qsizetype point = plain.indexOf(u'.');
    if (point >= 0) plain.truncate(point + 4);
    return plain.toDouble() * 100.0;
}

// The level is read back from the meter, so the label and the returned text agree even when the
// meter refused it and went to its minimum. The returned text uses the locale's decimal sign, so
// it is for display and not for parsing.
QString showBatteryLevel(LiveStatusPanel& panel, double level) {
    Meter& bar = *panel.battery.bar;
    if (!bar.setValue(level)) bar.setValue(bar.minimum());
    const double shown = bar.value();
    panel.battery.value->setText(signedNumberText(shown, Precision::Double) + QStringLiteral(" %"));
    QString text = shown == 100 ? signedNumberText(100) : QLocale().toString(shown, 'f', 1);
    text += u'%';
    if (text.contains(u'-')) text = QStringLiteral("0%");
    return text;
}

// The number is padded to four characters without its sign, which is put in front afterwards: -20
// C gives "-04.0". A value that rounds to zero gets no minus, so -17.8 C, about -0.04 F, gives
// "00.0".
QString fahrenheitText(double celsius) {
    const double f = 9.0 / 5.0 * celsius + 32.0;
    const QString body = QString::asprintf("%04.1f", std::fabs(f));
    return (f < 0 && body != QLatin1String("00.0")) ? QStringLiteral("-") + body : body;
}

// With the utility present, PicBypass is left alone: applyModeAndHealthPictures() sets it from the
// status bits.
void applyUtilityPictures(LiveStatusPanel& panel, bool utilityFailed) {
    if (utilityFailed) {
        setShown(panel, "PicAcFail", true);
        setShown(panel, "PicBatteryMode", true);
        setShown(panel, "PicAcNormal", false);
        setShown(panel, "PicBypass", false);
        // The pictures of the operating-mode slot lie on top of each other, and the status bits
        // may show a regulation picture beside it: on battery, the battery is what the user sees.
        if (QLabel* battery = panel.pictureNamed(QStringLiteral("PicBatteryMode")))
            battery->raise();
    } else {
        setShown(panel, "PicAcNormal", true);
        setShown(panel, "PicAcFail", false);
        setShown(panel, "PicBatteryMode", false);
    }
}

void applyBatteryPictures(LiveStatusPanel& panel, bool batteryLow) {
    setShown(panel, "PicBatteryLow", batteryLow);
    setShown(panel, "PicBatteryOk", !batteryLow);
}

// Bypass hides both regulation pictures. Otherwise kind2 picks the one to show, and the other is
// left as it was.
void applyModeAndHealthPictures(LiveStatusPanel& panel, const StateBits& bits, bool kind2) {
    if (bits.bypass) {
        setShown(panel, "PicBypass", true);
        setShown(panel, "PicBoostBuck", false);
        setShown(panel, "picAVR", false);
    } else {
        setShown(panel, kind2 ? "picAVR" : "PicBoostBuck", true);
        setShown(panel, "PicBypass", false);
    }
    setShown(panel, "PicUpsBad", bits.upsFault);
    setShown(panel, "PicUpsOk", !bits.upsFault);
    if (bits.standby) {
        setShown(panel, "PicOffLine", true);
        setShown(panel, "PicNormalMode", false);
        setShown(panel, "PicOnLine", false);
    } else {
        setShown(panel, "PicNormalMode", true);
        setShown(panel, "PicOnLine", true);
        setShown(panel, "PicOffLine", false);
    }
}

void showLinkUp(LiveStatusPanel& panel) {
    setShown(panel, "PicConnect", true);
    setShown(panel, "PicDisconnect", false);
}

// picAVR is in neither list; resetPanel() hides it itself. PicNormalMode and PicOffLine are both
// shown here, which applyModeAndHealthPictures() never does.
void showLinkLostPictures(LiveStatusPanel& panel) {
    for (const char* name : {"PicConnect", "PicAcFail", "PicBatteryMode", "PicBypass",
                             "PicBoostBuck", "PicOnLine", "PicUpsBad", "PicBatteryLow"})
        setShown(panel, name, false);
    for (const char* name :
         {"PicDisconnect", "PicAcNormal", "PicNormalMode", "PicOffLine", "PicBatteryOk"})
        setShown(panel, name, true);
}

void resetPanel(LiveStatusPanel& panel, LinkReset kind, bool lowVoltageRange) {
    const bool disconnect = kind == LinkReset::Disconnect;
    const QStringList ticks = voltageTicks(VoltageScale::Low);
    for (LiveStatusPanel::MeterPanel* meter : {&panel.input, &panel.output})
        for (int i = 0; i < meter->ticks.size() && i < ticks.size(); ++i)
            meter->ticks[i]->setText(ticks[i]);

    if (disconnect) showLinkLostPictures(panel);
    setShown(panel, "picAVR", false);

    // The voltage meters keep their range: after a 230 V UPS they refuse the low-scale values
    // and stand where they were until the next good poll sets the scale again.
    if (disconnect) {
        for (LiveStatusPanel::MeterPanel* meter :
             {&panel.input, &panel.output, &panel.load, &panel.battery, &panel.frequency,
              &panel.temperature})
            meter->bar->setValue(meter->bar->minimum());
    } else {
        panel.input.bar->setValue(lowVoltageRange ? 90 : 0);
        panel.output.bar->setValue(lowVoltageRange ? 90 : 0);
        panel.load.bar->setValue(0);
        panel.battery.bar->setValue(0);
        panel.temperature.bar->setValue(0);
        panel.frequency.bar->setValue(40);
    }

    // Only a disconnect overwrites these texts; the other kind of reset keeps them.
    if (disconnect)
        for (const char* name : {"LblChangShang", "LblJiXing", "LblBanBen", "LblVoltage",
                                 "LblCurrent", "LblBattery", "LblFashion"})
            if (QLabel* label = panel.labelNamed(QString::fromLatin1(name)))
                label->setText(QStringLiteral("Unknown"));

    // A disconnect shows zeros, while the other reset leaves the value labels empty until a
    // reading fills them.
    panel.input.value->setText(disconnect ? QStringLiteral("0 V") : QString());
    panel.output.value->setText(disconnect ? QStringLiteral("0 V") : QString());
    panel.load.value->setText(disconnect ? QStringLiteral("0 %") : QString());
    panel.battery.value->setText(disconnect ? QStringLiteral("0 %") : QString());
    panel.temperature.value->setText(disconnect ? QStringLiteral("0 F") : QString());
    panel.frequency.value->setText(disconnect ? QStringLiteral("0 Hz") : QString());
}

}  // namespace lumora::LiveDisplay
