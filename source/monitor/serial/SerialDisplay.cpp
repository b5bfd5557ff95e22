/*
 * Puts the serial link's state on the live status panel: pictures, captions, value labels and
 * meters. The functions keep no state of their own; each writes what it is handed straight to the
 * panel's widgets. Pictures and captions are looked up by name and skipped when the panel has
 * none, while the meters and their value labels are reached directly. historyValues() turns the
 * same status texts into a history row.
 */
#include "SerialDisplay.h"

#include <algorithm>

#include "LiveDisplay.h"
#include "LiveStatusPanel.h"
#include "Meter.h"
#include "TextForms.h"

namespace lumora::SerialDisplay {

namespace {

void setShown(LiveStatusPanel& panel, const char* name, bool shown) {
    if (QLabel* picture = panel.pictureNamed(QString::fromLatin1(name))) picture->setVisible(shown);
}

// Plain text keeps characters such as "<" in a text reported by the UPS from being read as markup.
void setCaption(LiveStatusPanel& panel, const char* name, const QString& text) {
    if (QLabel* label = panel.labelNamed(QString::fromLatin1(name))) {
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    }
}

void setValue(QLabel& label, const QString& text) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

}  // namespace

// Only the value 1 selects stand-by; any other value shows the on-line pictures. Each call sets
// both sides, so no picture of the former state stays visible.
void showTopology(LiveStatusPanel& panel, int OffLineBit) {
    const bool standby = OffLineBit == 1;
    setCaption(panel, "LblFashion",
               standby ? QStringLiteral("OFF  LINE") : QStringLiteral("ON   LINE"));
    setShown(panel, "PicOffLine", standby);
    setShown(panel, "PicOnLine", !standby);
    setShown(panel, "PicNormalMode", !standby);
}

void showHealth(LiveStatusPanel& panel, int UpsFaultBit) {
    setShown(panel, "PicUpsBad", UpsFaultBit == 1);
    setShown(panel, "PicUpsOk", UpsFaultBit != 1);
}

void showRegulation(LiveStatusPanel& panel, int BypassBit) {
    setShown(panel, "PicBoostBuck", BypassBit == 1);
    setShown(panel, "PicBypass", BypassBit != 1);
}

void showIdentity(LiveStatusPanel& panel, const SerialIdentity& identity,
                  const SerialRating& rating, bool identified) {
    // Without an identification all six captions are overwritten, so none keeps the text of an
    // earlier UPS.
    if (!identified) {
        for (const char* name :
             {"LblChangShang", "LblJiXing", "LblBanBen", "LblVoltage", "LblCurrent", "LblBattery"})
            setCaption(panel, name, QStringLiteral("Unknown"));
        return;
    }
    setCaption(panel, "LblChangShang", identity.UpsManufacturer);
    setCaption(panel, "LblJiXing", identity.UpsModel);
    setCaption(panel, "LblBanBen", identity.UpsVersion);
    setCaption(panel, "LblVoltage",
               shortestDecimalText(rating.RatedVoltage) + QStringLiteral(" V"));
    setCaption(panel, "LblCurrent", rating.RatedCurrent + QStringLiteral(" Amp"));
    setCaption(panel, "LblBattery",
               shortestDecimalText(rating.RatedBatteryVoltage) + QStringLiteral(" V"));
}

void showValueLabels(LiveStatusPanel& panel, const SerialUpsStatus& status) {
    setValue(*panel.input.value, status.InputVoltageText);
    setValue(*panel.output.value, status.OutputVoltageText);
    setValue(*panel.load.value, status.LoadText);
    setValue(*panel.battery.value, status.BatteryLevelText);
    setValue(*panel.frequency.value, status.FrequencyText);
}

// The lower end of the voltage scale, also the value the input meter takes while the utility has
// failed.
double voltageScaleBottom(bool lowVoltageRange) {
    return lowVoltageRange ? 90 : 160;
}

void showMeters(LiveStatusPanel& panel, const SerialUpsStatus& status, bool utilityFailed,
                bool lowVoltageRange) {
    const double bottom = voltageScaleBottom(lowVoltageRange);
    const double top = lowVoltageRange ? 150 : 280;
    if (utilityFailed) {
        panel.input.bar->setValue(bottom);
        panel.output.bar->setValue(status.SerialOutputVoltage);
    } else {
        // Clamping keeps a reading beyond the scale visible at its end: on the high range 300 V
        // shows as 280 and 120 V as 160. Unclamped, the meter could refuse it and go on showing
        // the former value. The output in the failure branch above is passed as it is and relies
        // on that refusal.
        panel.input.bar->setValue(std::clamp(status.SerialInputVoltage, bottom, top));
        panel.output.bar->setValue(std::clamp(status.SerialOutputVoltage, bottom, top));
    }
    // Each meter refuses a reading outside its range and keeps the one it had.
    panel.load.bar->setValue(numericValue(status.SerialLoadPercent));
    panel.battery.bar->setValue(status.SerialBatteryLevel);
    panel.temperature.bar->setValue(status.SerialTemperature);
    panel.frequency.bar->setValue(numericValue(status.SerialFrequency));
}

void showLinkLost(LiveStatusPanel& panel) {
    LiveDisplay::showLinkLostPictures(panel);
    for (LiveStatusPanel::MeterPanel* meter :
         {&panel.input, &panel.output, &panel.load, &panel.battery, &panel.frequency})
        meter->bar->setValue(meter->bar->minimum());
    // Temperature goes to 0 rather than to the meter's minimum, so it is left out of the loop
    // above but belongs to the one below, which clears the texts.
    panel.temperature.bar->setValue(0);
    for (LiveStatusPanel::MeterPanel* meter :
         {&panel.input, &panel.output, &panel.load, &panel.battery, &panel.temperature,
          &panel.frequency})
        meter->value->clear();
}

// The order must follow the members of HistoryValues, with temperature before frequency. All six
// are strings, so a swap would compile and store values in the wrong columns.
HistoryValues historyValues(const SerialUpsStatus& s) {
    return {s.InputVoltageText, s.OutputVoltageText, s.LoadText,
            s.BatteryLevelText, s.TemperatureText,   s.FrequencyText};
}

}  // namespace lumora::SerialDisplay
