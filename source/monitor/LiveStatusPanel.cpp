/*
 * Builds the widget tree of the live display and finds its labels by object name. The constructor
 * lays out a three-column grid: six meter panels made by one helper, a box of state pictures, and
 * a box of identity and rating rows. Readings are filled in from outside, either through the
 * public panel members or by name. The table of picture slots drives both the building of the
 * pictures and the later switching between them, so a name in it has to match a picture resource
 * and the name callers pass.
 */
#include "LiveStatusPanel.h"

#include "Meter.h"
#include "Pictures.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumora {

namespace {

// Each inner list is one slot, whose pictures stand in for one another. The position of a slot in
// the list also decides its grid cell.
const QList<QStringList>& pictureSlots() {
    static const QList<QStringList> slots = {
        {"PicAcNormal", "PicAcFail"},
        {"PicNormalMode", "PicBatteryMode", "PicBypass", "PicBoostBuck", "picAVR"},
        {"PicBatteryOk", "PicBatteryLow"},
        {"PicConnect", "PicDisconnect"},
        {"PicUpsOk", "PicUpsBad"},
        {"PicOnLine", "PicOffLine"},
    };
    return slots;
}

QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);  // UPS text is never taken as markup
    return label;
}

}  // namespace

LiveStatusPanel::LiveStatusPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LiveStatusPanel"));
    auto* grid = new QGridLayout(this);

    // Seven captions for a range of 90 to 150, one every 10 V; each voltage row also has seven
    // label names, paired with them by index.
    const QStringList volts = {"90", "100", "110", "120", "130", "140", "150"};
    input = makePanel("Frame1", "Input Voltage", "InputBar", 90, 150, "InputLabel", "0 V",
                      {"Label10", "Label11", "Label12", "Label13", "Label14", "Label15", "Label73"},
                      volts);
    output = makePanel("Frame2", "Output Voltage", "OutputBar", 90, 150, "OutputLabel", "0 V",
                       {"Label20", "Label21", "Label22", "Label23", "Label24", "Label26", "Label74"},
                       volts);
    load = makePanel("Frame3", "Load", "LoadBar", 0, 120, "LoadLabel", "0 %", {},
                     {"0", "30", "60", "90", "120"});
    battery = makePanel("Frame4", "Battery Level", "BatteryBar", 0, 100, "BatteryLabel", "0 %", {},
                        {"0", "20", "40", "60", "80", "100"});
    temperature = makePanel("Frame5", "Temperature", "TemperatureBar", 0, 100, "TemperatureLabel",
                            "0 F", {}, {"0", "20", "40", "60", "80", "100"});
    frequency = makePanel("Frame6", "Frequency", "FrequencyBar", 40, 70, "FrequencyLabel", "0 Hz",
                          {}, {"40", "45", "50", "55", "60", "65", "70"});

    naPicture = plainLabel("NApic", QString(), this);
    naPicture->setPixmap(picture("NApic"));
    naPicture->setAlignment(Qt::AlignCenter);
    naPicture->hide();

    grid->addWidget(input.frame, 0, 0);
    grid->addWidget(output.frame, 0, 1);
    grid->addWidget(load.frame, 1, 0);
    grid->addWidget(battery.frame, 1, 1);
    grid->addWidget(temperature.frame, 2, 0);
    // Shares cell (2, 0) with the temperature frame, so one of the two has to be hidden whenever
    // the other is shown.
    grid->addWidget(naPicture, 2, 0);
    grid->addWidget(frequency.frame, 2, 1);

    auto* state = new QGroupBox(this);
    state->setObjectName(QStringLiteral("Frame7"));
    stateFrame = state;
    auto* stateGrid = new QGridLayout(state);
    // Slots fill two columns row by row: slot 3 goes to row 1, column 1. All pictures of a slot
    // lie in the same cell, so two visible ones would overlap.
    for (int slot = 0; slot < pictureSlots().size(); ++slot) {
        for (const QString& name : pictureSlots()[slot]) {
            QLabel* pic = plainLabel(name, QString(), state);
            pic->setPixmap(picture(name));
            // Only PicOffLine starts visible; the other slots stay blank until a caller shows one
            // of their pictures.
            pic->setVisible(name == QLatin1String("PicOffLine"));
            stateGrid->addWidget(pic, slot / 2, slot % 2);
        }
    }
    // Belongs to the state box but to no layout; it holds text without taking up room.
    lastStatusLine = plainLabel("Text1", QString(), state);
    lastStatusLine->hide();
    grid->addWidget(state, 0, 2, 2, 1);

    auto* info = new QGroupBox(tr("UPS Information"), this);
    info->setObjectName(QStringLiteral("FrameInformation"));
    auto* form = new QGridLayout(info);
    const QList<QPair<QString, QString>> rows = {
        {"LblChangShang", "Manufacturer :"},    {"LblJiXing", "Ups  Model  :"},
        {"LblBanBen", "Version  :"},            {"LblFashion", "Topology :"},
        {"LblVoltage", "Rating Voltage :"},     {"LblCurrent", "Rating Current :"},
        {"LblBattery", "Battery Capacity :"},
    };
    // The caption on the left has no object name; only the value label on the right can be looked
    // up, and it starts empty.
    for (int i = 0; i < rows.size(); ++i) {
        form->addWidget(new QLabel(rows[i].second, info), i, 0);
        form->addWidget(plainLabel(rows[i].first, QString(), info), i, 1);
    }
    grid->addWidget(info, 2, 2);
}

// The frame owns the widgets made here through Qt parenting; the returned struct only points at
// them.
LiveStatusPanel::MeterPanel LiveStatusPanel::makePanel(
    const QString& frameName, const QString& title, const QString& barName, double minimum,
    double maximum, const QString& valueName, const QString& caption,
    const QStringList& tickNames, const QStringList& tickCaptions) {
    MeterPanel panel;
    auto* frame = new QGroupBox(title, this);
    frame->setObjectName(frameName);
    panel.frame = frame;
    auto* column = new QVBoxLayout(frame);
    auto* top = new QHBoxLayout;
    panel.bar = new Meter(minimum, maximum, frame);
    panel.bar->setObjectName(barName);
    panel.value = plainLabel(valueName, caption, frame);
    panel.value->setMinimumWidth(110);
    top->addWidget(panel.bar, 1);
    top->addWidget(panel.value);
    column->addLayout(top);
    auto* ticks = new QHBoxLayout;
    for (int i = 0; i < tickCaptions.size(); ++i) {
        // Panels that pass no tick names get unnamed ticks, reachable only through the ticks list.
        QLabel* tick = plainLabel(i < tickNames.size() ? tickNames[i] : QString(), tickCaptions[i],
                                  frame);
        panel.ticks.append(tick);
        ticks->addWidget(tick);
        // Stretches go between ticks but not after the last, so the outer captions sit at the ends
        // of the row.
        if (i + 1 < tickCaptions.size()) ticks->addStretch();
    }
    column->addLayout(ticks);
    return panel;
}

QLabel* LiveStatusPanel::pictureNamed(const QString& name) const {
    // The reference lets the search result land directly in the cache. A deleted label turns its
    // QPointer null, and a name not found stays null, so both are searched for again on the next
    // call.
    QPointer<QLabel>& held = held_[name];
    if (!held) held = findChild<QLabel*>(name);
    return held;
}

// With "PicBypass", the other four pictures of the second slot are hidden and PicBypass is shown.
// A name in no slot changes nothing.
void LiveStatusPanel::showInSlot(const QString& name) {
    for (const QStringList& slot : pictureSlots()) {
        if (!slot.contains(name)) continue;
        for (const QString& other : slot)
            if (QLabel* pic = pictureNamed(other)) pic->setVisible(other == name);
        return;
    }
}

}  // namespace lumora
