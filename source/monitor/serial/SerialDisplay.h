#pragma once

#include "RecordStores.h"
#include "SerialIdentification.h"
#include "SerialStatusReply.h"

namespace lumora {

class LiveStatusPanel;

// How the serial link shows a status reply on the live panels. Its texts are those of the serial
// replies ("220V", "45%", "50.0HZ": no blank before the unit), and its meters take the readings
// as they are, except the voltage meters, which are held to the scale while the utility is there.
namespace SerialDisplay {

// UPS type: "OFF  LINE" and PicOffLine for a stand-by UPS, "ON   LINE" with PicOnLine and
// PicNormalMode otherwise.
void showTopology(LiveStatusPanel& panel, int OffLineBit);
void showHealth(LiveStatusPanel& panel, int UpsFaultBit);
// PicBoostBuck while the UPS regulates (bit 1), PicBypass otherwise.
void showRegulation(LiveStatusPanel& panel, int BypassBit);
// Maker, model and version as the UPS sent them; the rating as "220 V", "12 Amp", "24 V".
// "Unknown" for each while the UPS has not been identified.
void showIdentity(LiveStatusPanel& panel, const SerialIdentity& identity,
                  const SerialRating& rating, bool identified);
// The value labels (the temperature label is the cut's business).
void showValueLabels(LiveStatusPanel& panel, const SerialUpsStatus& status);
// The six meters. With the utility failed the input meter rests at the low end of the scale and
// the output meter takes the reading; with the utility present both are clamped to the scale.
void showMeters(LiveStatusPanel& panel, const SerialUpsStatus& status, bool utilityFailed,
                bool lowVoltageRange);

// The panel after a serial link loss: a missing UPS in the pictures, every meter at the bottom
// of its scale, the value labels empty. Identity captions stay.
void showLinkLost(LiveStatusPanel& panel);
// The bottom of the voltage scale: 90 V on the low one, 160 V on the high one.
double voltageScaleBottom(bool lowVoltageRange);

// The values of a history row while the serial link is in use.
HistoryValues historyValues(const SerialUpsStatus& status);

}  // namespace SerialDisplay

}  // namespace lumora
