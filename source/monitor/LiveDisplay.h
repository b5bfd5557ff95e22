#pragma once

#include <QString>

#include <optional>

class QLabel;

namespace lumora {

class LiveStatusPanel;
class Meter;

// The rules that turn one evaluated status line into what the live panels show. They work on
// the panel alone, so both links and the tests use them without a main window.
namespace LiveDisplay {

// The scale of both voltage meters: 90-150 V for a low-voltage UPS, 160-280 V for a high one.
enum class VoltageScale { Low, High };
// The scale a rated voltage asks for; none for 0 or less, 150 to 160 and 280 or more (the
// meters then keep the scale they have).
std::optional<VoltageScale> scaleForRatedVoltage(double ratedVoltage);
// Sets both meters' range and both rows of tick labels.
void applyVoltageScale(LiveStatusPanel& panel, VoltageScale scale);
// The tick captions of a scale, left to right.
QStringList voltageTicks(VoltageScale scale);

// A voltage meter: the reading inside the range, else pinned at the end it passed; the label
// always shows the reading ("<text> V").
void showVoltage(Meter& meter, QLabel& label, const QString& voltageText);
// The load meter and its label, which repeats the meter's value (also when the meter refused a
// reading above 120 %).
void showLoad(LiveStatusPanel& panel, const QString& loadText);
// The temperature panel (only called while the UPS reports a temperature).
void showTemperature(LiveStatusPanel& panel, const QString& celsiusText,
                     const QString& fahrenheitText);
void showFrequency(LiveStatusPanel& panel, const QString& frequencyText);

// Number of 12 V blocks of a battery: its rated voltage / 12, halves to the even neighbour.
int batteryBlocks(double ratedBatteryVoltage);
// Battery level in percent: 0 at 10 V per block, 100 at 14 V per block, in steps of 0.1 cut
// downwards.
double batteryLevel(double batteryVoltage, int blocks);
// Shows a level on the battery meter and its label; returns the level text the records keep
// (" 100%", "81.2%", "0.0%").
QString showBatteryLevel(LiveStatusPanel& panel, double level);

// Fahrenheit text of a Celsius reading, at least two integer digits and one decimal ("77.0").
QString fahrenheitText(double celsius);

// The status bits that decide the state pictures.
struct StateBits {
    bool utilityFailed = false;  // column 39 "1"
    bool batteryLow = false;     // column 40 "1"
    bool bypass = false;         // column 41 "0"
    bool upsFault = false;       // column 42 "1"
    bool standby = false;        // column 43 "1"
};
// Pictures of each slot for the bits, in column order; regulation shows picAVR on a kind-2
// device and PicBoostBuck on kind 1. While the utility has failed, PicBatteryMode covers every
// other picture of its slot.
void applyUtilityPictures(LiveStatusPanel& panel, bool utilityFailed);
void applyBatteryPictures(LiveStatusPanel& panel, bool batteryLow);
void applyModeAndHealthPictures(LiveStatusPanel& panel, const StateBits& bits, bool kind2);
// A good reply: PicConnect instead of PicDisconnect.
void showLinkUp(LiveStatusPanel& panel);
// The state pictures of a lost link: disconnected, utility and battery normal, stand-by type.
void showLinkLostPictures(LiveStatusPanel& panel);

// What the link-loss resets put back. Disconnect shows a missing UPS in every panel; Init
// (before the serial link starts) clears the labels and leaves pictures and captions alone.
enum class LinkReset { Disconnect, Init };
void resetPanel(LiveStatusPanel& panel, LinkReset kind, bool lowVoltageRange);

}  // namespace LiveDisplay

}  // namespace lumora
