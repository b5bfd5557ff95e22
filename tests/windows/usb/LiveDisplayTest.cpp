// The live display rules, on the panels of a main window that stays hidden.

#include "UsbFixture.h"

#include "LiveDisplay.h"
#include "LiveStatusPanel.h"
#include "Meter.h"

#include <QLocale>

using namespace lumora;
using namespace lumora::test;
namespace LD = lumora::LiveDisplay;

namespace {

// Reads the scale labels in the order the panel stores them, so the first one is the lowest value
// of the scale.
QStringList tickTexts(const LiveStatusPanel::MeterPanel& meter) {
    QStringList out;
    for (const QLabel* tick : meter.ticks) out << tick->text();
    return out;
}

}  // namespace

// The rows for 120, 230 and 149.9 start on the opposite scale, so they pass only if the rating
// really switches it. The others start on the scale they expect and fail if the rating moves them
// away. That covers values that choose nothing, such as 155 between the scales, and 160, the exact
// lower end of the high scale.
TEST(LiveDisplayRules, TheRatedVoltageChoosesTheScaleOrLeavesIt) {
    const QStringList low = {"90", "100", "110", "120", "130", "140", "150"};
    const QStringList high = {"160", "180", "200", "220", "240", "260", "280"};
    struct Case {
        double rated;
        bool startHigh;
        double min, max;
        QStringList ticks;
    };
    const Case cases[] = {
        {120, true, 90, 150, low},   {230, false, 160, 280, high}, {0, false, 90, 150, low},
        {150, false, 90, 150, low},  {155, true, 160, 280, high},  {160, false, 90, 150, low},
        {280, true, 160, 280, high}, {-5, true, 160, 280, high},   {149.9, true, 90, 150, low},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rated);
        LiveStatusPanel panel;
        if (c.startHigh) LD::applyVoltageScale(panel, LD::VoltageScale::High);
        // No value means that the rating says nothing usable, and the scale already on the panel
        // stays.
        if (const auto scale = LD::scaleForRatedVoltage(c.rated)) LD::applyVoltageScale(panel, *scale);
        // Input and output share one rating, so both meters have to change together.
        for (const auto* meter : {&panel.input, &panel.output}) {
            EXPECT_EQ(meter->bar->minimum(), c.min);
            EXPECT_EQ(meter->bar->maximum(), c.max);
            EXPECT_EQ(tickTexts(*meter), c.ticks);
        }
    }
}

// An out-of-range reading moves the bar to the nearest end, but the label still tells the true
// value: 300 puts the bar at 280 and shows " 300 V". The leading space comes from the reading and
// is kept.
TEST(LiveDisplayRules, VoltageMetersPinAtTheirEndsAndTheLabelKeepsTheReading) {
    struct Case {
        const char* text;
        double meter;
        const char* label;
    };
    const Case cases[] = {
        {" 300", 280, " 300 V"}, {" 0", 160, " 0 V"}, {" 231.4", 231.4, " 231.4 V"},
        {" 280", 280, " 280 V"}, {" 160", 160, " 160 V"},
    };
    for (const Case& c : cases) {
        LiveStatusPanel panel;
        LD::applyVoltageScale(panel, LD::VoltageScale::High);
        LD::showVoltage(*panel.input.bar, *panel.input.value, c.text);
        EXPECT_EQ(panel.input.bar->value(), c.meter) << c.text;
        EXPECT_EQ(panel.input.value->text(), c.label) << c.text;
    }
}

// The expected levels follow from 12 V blocks, with 10 V per block as 0 % and 14 V as 100 %. For
// 36 V and 33.0 V there are 3 blocks at 11 V each, so (11 - 10) / 4 gives 25 %. A rating of 30
// counts as 2 blocks. Below 12 there are none, and the level is then 100 % whatever the voltage.
// Lower readings stop at 0, as 19.9 V shows.
TEST(LiveDisplayRules, BatteryLevelFromTheRatedBatteryVoltage) {
    // Fixes the decimal point, so the expected texts do not depend on the regional settings of the
    // machine.
    QLocale::setDefault(QLocale::c());
    struct Case {
        double rated, battery;
        int blocks;
        double meter;
        // The two texts are formatted differently: the label drops the zero before the point and
        // trailing zeros (" .1 %", " 50 %"), while the returned text keeps one decimal ("0.1%",
        // "50.0%"), except for 100.
        const char *label, *text;
    };
    const Case cases[] = {
        {24, 28.0, 2, 100, " 100 %", " 100%"}, {24, 26.5, 2, 81.2, " 81.2 %", "81.2%"},
        {24, 20.0, 2, 0, " 0 %", "0.0%"},      {24, 19.9, 2, 0, " 0 %", "0.0%"},
        {24, 24.0, 2, 50, " 50 %", "50.0%"},   {36, 33.0, 3, 25, " 25 %", "25.0%"},
        {30, 24.0, 2, 50, " 50 %", "50.0%"},   {6, 1.0, 0, 100, " 100 %", " 100%"},
        {0, 27.4, 0, 100, " 100 %", " 100%"},  {24, 20.01, 2, 0.1, " .1 %", "0.1%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rated << " V, " << c.battery);
        LiveStatusPanel panel;
        const int blocks = LD::batteryBlocks(c.rated);
        EXPECT_EQ(blocks, c.blocks);
        const QString text = LD::showBatteryLevel(panel, LD::batteryLevel(c.battery, blocks));
        EXPECT_DOUBLE_EQ(panel.battery.bar->value(), c.meter);
        EXPECT_EQ(panel.battery.value->text(), c.label);
        EXPECT_EQ(text, c.text);
    }
}

// The steps share one panel and build on each other: after a refused value the bar must still hold
// the one from the step before.
TEST(LiveDisplayRules, LoadTemperatureAndFrequencyKeepTheMeterOutsideItsRange) {
    LiveStatusPanel panel;
    LD::showLoad(panel, " 34");
    EXPECT_EQ(panel.load.bar->value(), 34);
    EXPECT_EQ(panel.load.value->text(), " 34 %");
    LD::showLoad(panel, " 130");  // refused: the label repeats the meter
    EXPECT_EQ(panel.load.bar->value(), 34);
    EXPECT_EQ(panel.load.value->text(), " 34 %");
    LD::showLoad(panel, " 0");
    EXPECT_EQ(panel.load.bar->value(), 0);
    // Zero is written without the leading space that other loads keep.
    EXPECT_EQ(panel.load.value->text(), "0 %");

    // 25 × 9 / 5 + 32 = 77.0.
    LD::showTemperature(panel, "25.0", LD::fahrenheitText(25.0));
    EXPECT_EQ(panel.temperature.value->text(), "77.0 F(25.0 C)");
    EXPECT_EQ(panel.temperature.bar->value(), 25);
    EXPECT_EQ(LD::fahrenheitText(-20), "-04.0");
    LD::showTemperature(panel, "-20", LD::fahrenheitText(-20));
    // A temperature below zero loses both numbers in the label, while 120 further down is shown in
    // full. In both cases the bar stays at 25.
    EXPECT_EQ(panel.temperature.value->text(), "0 F(C)");
    EXPECT_EQ(panel.temperature.bar->value(), 25);
    LD::showTemperature(panel, "120", LD::fahrenheitText(120));
    EXPECT_EQ(panel.temperature.value->text(), "248.0 F(120 C)");
    EXPECT_EQ(panel.temperature.bar->value(), 25);

    LD::showFrequency(panel, "50.0");
    EXPECT_EQ(panel.frequency.bar->value(), 50);
    EXPECT_EQ(panel.frequency.value->text(), "50.0 Hz");
    LD::showFrequency(panel, "00.0");
    // A zero frequency gets a short label of its own, and the bar keeps 50 instead of dropping.
    EXPECT_EQ(panel.frequency.value->text(), "0 Hz");
    EXPECT_EQ(panel.frequency.bar->value(), 50);
    LD::showFrequency(panel, "75.0");
    EXPECT_EQ(panel.frequency.value->text(), "75.0 Hz");
    EXPECT_EQ(panel.frequency.bar->value(), 50);
}

// By default a QLabel guesses the format and would render markup found in a string from the
// device. Plain text shows such a string literally.
TEST(LiveDisplayRules, UpsTextIsShownAsPlainText) {
    LiveStatusPanel panel;
    for (const char* name : {"LblChangShang", "LblJiXing", "LblBanBen", "Text1", "InputLabel"})
        EXPECT_EQ(panel.labelNamed(name)->textFormat(), Qt::PlainText) << name;
}

// Every state picture for every bit pattern, through a poll of the UPS with the window hidden.
TEST(LiveDisplayStatePictures, EachBitPatternShowsItsPictures) {
    // The order here is the order in which results are compared, and a picture left out of this
    // list is not checked at all.
    const QStringList all = {"PicAcNormal", "PicAcFail",     "PicNormalMode", "PicBatteryMode",
                             "PicBypass",   "PicBoostBuck",  "picAVR",        "PicBatteryOk",
                             "PicBatteryLow", "PicConnect",  "PicDisconnect", "PicUpsOk",
                             "PicUpsBad",   "PicOnLine",     "PicOffLine"};
    struct Case {
        QStringList script;
        QStringList visible;
    };
    // Each row expects the full set of pictures, so one that wrongly stays on fails as well. A
    // failed supply adds PicBatteryMode without removing PicNormalMode, "kind 2" turns the boost
    // picture into picAVR, and standby removes PicNormalMode.
    const Case cases[] = {
        {{"bypass on"},
         {"PicAcNormal", "PicNormalMode", "PicBypass", "PicBatteryOk", "PicConnect", "PicUpsOk",
          "PicOnLine"}},
        {{"boost on"},
         {"PicAcNormal", "PicNormalMode", "PicBoostBuck", "PicBatteryOk", "PicConnect", "PicUpsOk",
          "PicOnLine"}},
        {{"kind 2", "boost on"},
         {"PicAcNormal", "PicNormalMode", "picAVR", "PicBatteryOk", "PicConnect", "PicUpsOk",
          "PicOnLine"}},
        {{"utility fail", "bypass on"},
         {"PicAcFail", "PicBatteryMode", "PicNormalMode", "PicBypass", "PicBatteryOk",
          "PicConnect", "PicUpsOk", "PicOnLine"}},
        {{"utility fail", "boost on"},
         {"PicAcFail", "PicBatteryMode", "PicNormalMode", "PicBoostBuck", "PicBatteryOk",
          "PicConnect", "PicUpsOk", "PicOnLine"}},
        {{"battery low", "boost on"},
         {"PicAcNormal", "PicNormalMode", "PicBoostBuck", "PicBatteryLow", "PicConnect",
          "PicUpsOk", "PicOnLine"}},
        {{"fault on", "boost on"},
         {"PicAcNormal", "PicNormalMode", "PicBoostBuck", "PicBatteryOk", "PicConnect",
          "PicUpsBad", "PicOnLine"}},
        {{"standby on", "boost on"},
         {"PicAcNormal", "PicBoostBuck", "PicBatteryOk", "PicConnect", "PicUpsOk", "PicOffLine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.join(", ").toStdString());
        UsbHarness h;
        for (const QString& line : c.script) ASSERT_TRUE(h.device->script(line));
        h.connectAndPoll();
        // Children of a hidden window report isVisible() as false, so the pictures have to be
        // judged by their own state.
        ASSERT_FALSE(h.form().isVisible());
        QStringList visible;
        for (const QString& name : all)
            if (h.shown(name.toLatin1().constData())) visible << name;
        // Puts the expected names in the order of the full list, so the rows above may name them
        // in any order.
        EXPECT_EQ(visible, [&] {
            QStringList ordered;
            for (const QString& name : all)
                if (c.visible.contains(name)) ordered << name;
            return ordered;
        }());
    }
}

TEST(LiveDisplayStatePictures, TheFirstLinkLossShowsAMissingUpsInEveryPanel) {
    // Failure, fault and standby are set before connecting, so the pictures of all three states
    // have to be replaced when the link is lost.
    UsbHarness h;
    h.ups("utility fail");
    h.ups("fault on");
    h.ups("standby on");
    h.connectAndPoll();
    h.ups("answer off");
    h.clock.advance(UsbLink::kPollIntervalMs);
    for (const char* pic : {"PicDisconnect", "PicAcNormal", "PicNormalMode", "PicOffLine", "PicBatteryOk"})
        EXPECT_TRUE(h.shown(pic)) << pic;
    for (const char* pic : {"PicConnect", "PicAcFail", "PicBatteryMode", "PicBypass", "PicBoostBuck",
                            "picAVR", "PicOnLine", "PicUpsBad", "PicBatteryLow"})
        EXPECT_FALSE(h.shown(pic)) << pic;
    // The high scale stays; its meters refuse the low values and keep their minimum.
    EXPECT_EQ(h.form().panel()->input.bar->value(), 160);
    // The tick labels do change to the low scale, starting at 90, although the bar still stands at
    // 160.
    EXPECT_EQ(tickTexts(h.form().panel()->input).first(), "90");
}
