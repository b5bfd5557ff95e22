/*
 * Checks PaintPictureWindow, which samples the monitor's state once a second into labels and six
 * strip charts, and then StripChart by itself. The window tests edit the shared MonitorState, open
 * a window and advance the virtual clock; labels and samples change on a tick, so a check made
 * before the clock moves still sees the old values. USB and serial links are covered separately
 * because they differ in clamping, label text and the handling of a missing temperature sensor.
 * The last tests feed samples straight into a chart and read its ring and the pixels of its image.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <memory>

#include "MonitorState.h"
#include "PaintCount.h"
#include "PaintPictureWindow.h"
#include "StripChart.h"
#include "VirtualClock.h"

namespace lumora {
namespace {

class PaintPictureWindowTest : public ::testing::Test {
protected:
    // The callback captures the fixture and reads meter when it is called, so it returns the
    // current value rather than the one at opening.
    std::unique_ptr<PaintPictureWindow> open() {
        return std::make_unique<PaintPictureWindow>(clock, state, [this] { return meter; });
    }
    // The voltages and the load carry a leading blank that the labels show unchanged, as in " 221
    // V". Sensor availability is not set here; tests that depend on it set temperatureAvailable
    // themselves.
    void useUsb(bool connected, bool lowRange) {
        state.usbMode = LinkMode::Usb;
        state.lowVoltageRange = lowRange;
        state.usb.upsConnected = connected;
        state.usb.inputVoltage = QStringLiteral(" 220");
        state.usb.outputVoltage = QStringLiteral(" 221");
        state.usb.loadPercent = QStringLiteral(" 45");
        state.usb.frequency = QStringLiteral("50.0");
        state.usb.batteryLevelText = QStringLiteral("88.0%");
        state.usb.temperatureC = QStringLiteral("25.0");
        state.usb.temperatureF = QStringLiteral("77.0");
    }
    // Voltages, battery level and temperature are numbers on this link, while load and frequency
    // are text. TemperatureSupported is left to the tests that depend on it.
    void useSerial(bool connected) {
        state.usbMode = LinkMode::Serial;
        state.serial.UpsConnected = connected;
        SerialUpsStatus& s = state.serial.status;
        s.SerialInputVoltage = 220;
        s.SerialOutputVoltage = 221;
        s.SerialLoadPercent = QStringLiteral("45");
        s.SerialFrequency = QStringLiteral("50.0");
        s.SerialBatteryLevel = 80;
        s.SerialTemperature = 25;
        s.TemperatureText = QStringLiteral("77.0 F (25.0 C)");
    }
    static QString text(QWidget& w, const char* name) {
        return w.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    // The two outer labels carry the top of the voltage scale and the two inner ones the bottom,
    // as in 280, 160, 160, 280.
    static QStringList axes(QWidget& w) {
        return {text(w, "Label13"), text(w, "Label14"), text(w, "Label15"), text(w, "Label16")};
    }
    // Uses isHidden() because isVisible() is false for every child of a window that has not been
    // shown, and most tests here never show theirs.
    static bool placeholderShown(QWidget& w) {
        return !w.findChild<QLabel*>(QStringLiteral("Picture7"))->isHidden();
    }

    VirtualClock clock;
    MonitorState state;
    // Source of chart 4 on a USB link; on a serial link that chart follows SerialBatteryLevel
    // instead.
    double meter = 88;
};

// The low class spans 90 to 150 V and the other 160 to 280 V. A reading outside is moved to the
// nearer limit, so 85 becomes 90 and 291 becomes 280, but zero stays zero instead of rising to the
// lower limit.
TEST_F(PaintPictureWindowTest, TheUsbSamplerHoldsItsOwnVoltagesWithinTheChartRange) {
    struct Case {
        bool low;
        QString input, output;
        // A value that was held in range loses its leading blank, while one passed through keeps
        // it: "90" against " 120".
        QString shownInput, shownOutput;
        qint16 chart1;
    };
    const QList<Case> cases = {
        {true, " 85", " 120", "90", " 120", 90},    {true, " 151.5", " 0", "150", " 0", 150},
        {false, " 0", " 300", " 0", "280", 0},      {false, " 150", " 230", "160", " 230", 160},
        {false, " 291", " 140", "280", "160", 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        useUsb(true, c.low);
        state.usb.temperatureAvailable = true;
        state.usb.inputVoltage = c.input;
        state.usb.outputVoltage = c.output;
        auto w = open();
        clock.advance(1000);
        // The live values keep what the UPS said; only the plot's copies are held in range.
        EXPECT_EQ(state.usb.inputVoltage, c.input);
        EXPECT_EQ(state.usb.outputVoltage, c.output);
        EXPECT_EQ(text(*w, "LblInputVoltage"), c.shownInput + " V");
        EXPECT_EQ(text(*w, "LblOutputVoltage"), c.shownOutput + " V");
        EXPECT_EQ(w->chart(1)->ring()[0], c.chart1);
        EXPECT_EQ(w->chart(1)->top(), c.low ? 150 : 280);
        const QStringList scale =
            c.low ? QStringList{"150", "90", "90", "150"} : QStringList{"280", "160", "160", "280"};
        EXPECT_EQ(axes(*w), scale);
    }
}

TEST_F(PaintPictureWindowTest, UsbLabelsAndSamplesOfAConnectedUps) {
    useUsb(true, false);
    state.usb.temperatureAvailable = true;
    auto w = open();
    EXPECT_EQ(w->sampler().interval(), 1000);
    clock.advance(999);
    EXPECT_EQ(text(*w, "LblLoad"), QString());  // the first tick comes a second after opening
    clock.advance(1);
    EXPECT_EQ(text(*w, "LblOutputVoltage"), " 221 V");
    EXPECT_EQ(text(*w, "LblLoad"), " 45 %");
    EXPECT_EQ(text(*w, "LblBattery"), "88.0%");
    EXPECT_EQ(text(*w, "LblTemperature"), "77.0 F(25.0 C)");
    EXPECT_EQ(text(*w, "LblFrequency"), "50.0 Hz");
    EXPECT_FALSE(placeholderShown(*w));
    // Chart 4 takes 88 from the meter callback, not from the battery text, and chart 5 plots the
    // 25 degrees Celsius rather than the 77 Fahrenheit.
    const qint16 expected[6] = {220, 221, 45, 88, 25, 50};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w->chart(i + 1)->ring()[0], expected[i]) << i + 1;
}

TEST_F(PaintPictureWindowTest, WithoutASensorTheTemperatureChartIsCoveredAndGetsNoSamples) {
    useUsb(true, false);
    state.usb.temperatureAvailable = false;
    auto w = open();
    clock.advance(3000);
    EXPECT_TRUE(placeholderShown(*w));
    EXPECT_TRUE(w->chart(5)->isHidden());
    EXPECT_EQ(text(*w, "LblTemperature"), "0F");
    EXPECT_EQ(w->chart(5)->writeIndex(), 0);
    // Three ticks gave chart 6 three samples, so the zero on chart 5 means it was skipped, not
    // that the sampler stood still.
    EXPECT_EQ(w->chart(6)->writeIndex(), 3);
}

// Without a UPS the window shows zeroes of its own and must not write them into the state, which
// other code may still read. The sensor flag changes only the temperature label here: the chart
// stays uncovered and is sampled either way.
TEST_F(PaintPictureWindowTest, AUsbLinkWithoutAUpsPlotsZeroesAndLeavesTheLiveValues) {
    for (const bool sensor : {false, true}) {
        SCOPED_TRACE(sensor);
        useUsb(false, false);
        state.usb.temperatureAvailable = sensor;
        meter = 12.5;
        auto w = open();
        // The axis labels show the low scale from opening on although the low class is not set,
        // while the chart's own range goes to 280 at the tick.
        EXPECT_EQ(axes(*w), (QStringList{"150", "90", "90", "150"}));
        state.usb.batteryVoltage = QStringLiteral("27.2");
        clock.advance(1000);
        EXPECT_EQ(state.usb.inputVoltage, " 220");
        EXPECT_EQ(state.usb.batteryVoltage, "27.2");
        EXPECT_EQ(state.usb.temperatureF, "77.0");
        EXPECT_EQ(text(*w, "LblInputVoltage"), "0 V");
        EXPECT_EQ(w->chart(1)->ring()[0], 0);
        EXPECT_EQ(w->chart(6)->ring()[0], 0);
        // Zero Celsius converts to 32.0 Fahrenheit, so a zeroed reading does not show as 0 F when
        // a sensor is present.
        EXPECT_EQ(text(*w, "LblTemperature"), sensor ? "32.0 F(0 C)" : "0F");
        EXPECT_FALSE(placeholderShown(*w));
        EXPECT_EQ(axes(*w), (QStringList{"150", "90", "90", "150"}));
        EXPECT_EQ(w->chart(1)->top(), 280);  // the range still follows the class
        // The battery chart keeps following the meter without a UPS; 12.5 is stored as 12 because
        // halves round to the even neighbour.
        EXPECT_EQ(w->chart(4)->ring()[0], 12);
        EXPECT_EQ(w->chart(5)->writeIndex(), 1);
    }
}

TEST_F(PaintPictureWindowTest, TheSerialSamplerDoesNotClampAndCutsItsOwnBatteryLevel) {
    useSerial(true);
    state.serial.TemperatureSupported = true;
    state.serial.status.SerialInputVoltage = 300;
    state.serial.status.SerialBatteryLevel = 56.25;
    auto w = open();
    clock.advance(1000);
    EXPECT_EQ(state.serial.status.SerialInputVoltage, 300);
    EXPECT_EQ(text(*w, "LblInputVoltage"), "300 V");
    // 300 is above the 280 that a USB reading would be held to, yet the serial sample is stored as
    // it came.
    EXPECT_EQ(w->chart(1)->ring()[0], 300);
    EXPECT_DOUBLE_EQ(state.serial.status.SerialBatteryLevel, 56.25);
    EXPECT_EQ(text(*w, "LblBattery"), "56.2 %");
    EXPECT_EQ(w->chart(4)->ring()[0], 56);
    EXPECT_EQ(text(*w, "LblTemperature"), "77.0 F (25.0 C)");
    EXPECT_EQ(text(*w, "LblFrequency"), "50.0 HZ");

    // 99.99 settles that the level is cut and not rounded, as rounding to one decimal would show
    // 100.0. A whole 100 gets no decimal.
    const QList<QPair<double, QString>> cuts = {{99.99, "99.9 %"}, {100, "100 %"}, {7.5, "7.5 %"}};
    for (const auto& [level, shown] : cuts) {
        state.serial.status.SerialBatteryLevel = level;
        clock.advance(1000);
        EXPECT_EQ(text(*w, "LblBattery"), shown) << level;
        EXPECT_DOUBLE_EQ(state.serial.status.SerialBatteryLevel, level);
    }
}

TEST_F(PaintPictureWindowTest, ASerialLinkWithoutAUpsPlotsZeroesAndLeavesTheLiveValues) {
    for (const bool sensor : {true, false}) {
        SCOPED_TRACE(sensor);
        useSerial(false);
        state.serial.TemperatureSupported = sensor;
        auto w = open();
        clock.advance(1000);
        EXPECT_EQ(state.serial.status.SerialInputVoltage, 220);
        EXPECT_EQ(state.serial.status.SerialFrequency, "50.0");
        EXPECT_EQ(state.serial.status.TemperatureText, "77.0 F (25.0 C)");
        EXPECT_EQ(text(*w, "LblInputVoltage"), "0 V");
        EXPECT_EQ(text(*w, "LblFrequency"), "0 HZ");
        EXPECT_EQ(w->chart(1)->ring()[0], 0);
        EXPECT_EQ(text(*w, "LblLoad"), "45 %");  // as the link loss left it
        EXPECT_EQ(text(*w, "LblTemperature"), sensor ? "0F" : "");
        // On this link the cover follows sensor support even without a UPS, whereas the USB link
        // leaves the chart uncovered in that state.
        EXPECT_EQ(placeholderShown(*w), !sensor);
        EXPECT_EQ(w->chart(5)->writeIndex(), 1);  // sampled even while covered
    }
}

TEST_F(PaintPictureWindowTest, TheVoltageClassFollowsTheRatingAtTheNextTick) {
    useUsb(true, false);
    state.usb.temperatureAvailable = true;
    auto w = open();
    clock.advance(1000);
    state.lowVoltageRange = true;
    // Changing the rating does nothing by itself; the old scale stands until the next tick reads
    // the state.
    EXPECT_EQ(axes(*w), (QStringList{"280", "160", "160", "280"}));
    clock.advance(1000);
    EXPECT_EQ(axes(*w), (QStringList{"150", "90", "90", "150"}));
    EXPECT_EQ(w->chart(2)->bottom(), 90);
}

TEST_F(PaintPictureWindowTest, ClosingStopsTheSamplerAndEmptiesEveryChart) {
    useSerial(true);
    auto w = open();
    w->show();
    clock.advance(5000);
    // The window object has to survive its own close, since w still owns it and the charts are
    // read afterwards.
    w->close();
    EXPECT_FALSE(w->sampler().isEnabled());
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(w->chart(i)->writeIndex(), 0);
        EXPECT_EQ(w->chart(i)->ring()[0], 0);
        EXPECT_FALSE(w->chart(i)->isFull());
    }
    // A sampler still running would add five samples here.
    clock.advance(5000);
    EXPECT_EQ(w->chart(1)->writeIndex(), 0);
}

// A steady UPS draws a chart that looks the same second after second, also once it scrolls: the
// shown window draws nothing again until a value changes, and then only what shows that value.
TEST_F(PaintPictureWindowTest, AChartOrLabelThatLooksTheSameIsNotDrawnAgain) {
    for (const bool usb : {true, false}) {
        SCOPED_TRACE(usb ? "USB" : "serial");
        if (usb) {
            useUsb(true, false);
            state.usb.temperatureAvailable = true;
        } else {
            useSerial(true);
        }
        auto w = open();
        w->show();
        // A chart is full after 21 samples, so 25 ticks leave each one four samples into
        // scrolling.
        clock.advance(25'000);  // every chart full and scrolling
        ASSERT_TRUE(w->chart(1)->isFull());
        {
            test::PaintCount paints(*w);
            clock.advance(5000);
            EXPECT_TRUE(paints.painted.isEmpty()) << paints.listed();
        }
        // A new counter, so that only paints caused by the changed voltage are counted.
        test::PaintCount paints(*w);
        if (usb)
            state.usb.inputVoltage = QStringLiteral(" 231");
        else
            state.serial.status.SerialInputVoltage = 231;
        clock.advance(1000);
        // At least one paint, because the number of paint events per change is not fixed; for the
        // widgets below the count must be exactly zero.
        EXPECT_GE(paints.painted.value(QStringLiteral("Picture1")), 1);
        EXPECT_GE(paints.painted.value(QStringLiteral("LblInputVoltage")), 1);
        for (const char* still : {"Picture2", "Picture3", "Picture4", "Picture6", "LblOutputVoltage",
                                  "LblLoad", "LblBattery", "LblFrequency", "Label13", "Label14"})
            EXPECT_EQ(paints.painted.value(QString::fromLatin1(still)), 0) << still;
    }
}

TEST_F(PaintPictureWindowTest, TwoWindowsKeepTheirOwnCharts) {
    useSerial(true);
    auto first = open();
    clock.advance(2000);
    auto second = open();
    clock.advance(1000);
    // The first window has seen all three seconds and the second only the last one, so neither the
    // samplers nor the rings are shared.
    EXPECT_EQ(first->chart(1)->writeIndex(), 3);
    EXPECT_EQ(second->chart(1)->writeIndex(), 1);
}

// --- one strip chart -------------------------------------------------------------------------

TEST(StripChartTest, FillsThenScrollsWithTheNewestSampleAtTheRightEdge) {
    StripChart chart(QStringLiteral("Picture1"), Qt::red);
    chart.setRange(30, 0);
    // The ring has 21 slots, 0 to 20. The 21st sample fills it and wraps the write index to 0, so
    // sample 22 overwrites sample 1 and sample 2 becomes the oldest.
    for (int i = 1; i <= 21; ++i) chart.addSample(i);
    EXPECT_TRUE(chart.isFull());
    EXPECT_EQ(chart.writeIndex(), 0);
    chart.addSample(22);
    EXPECT_EQ(chart.ring()[0], 22);
    EXPECT_EQ(chart.writeIndex(), 1);
    // The oldest sample shown (2) is at the left edge, the newest (22) at the right edge.
    const QImage& image = chart.image();
    const QPointF left = chart.toPixels(0, 2);
    const QPointF right = chart.toPixels(20, 22);
    EXPECT_NE(image.pixelColor(left.toPoint()), StripChart::kBackground);
    // Looks one pixel inside the right edge, where the line arriving at the newest sample is still
    // within the image.
    EXPECT_EQ(image.pixelColor(right.toPoint() - QPoint(1, 0)), QColor(0, 0, 255));
    // The place where sample 1 stood before the scroll must be background again; otherwise old
    // lines would pile up under the new ones.
    EXPECT_EQ(image.pixelColor(chart.toPixels(0, 1).toPoint()), StripChart::kBackground);
}

// Halves go to the even neighbour, so 229.5 and 230.5 both give 230, and -3.5 gives -4. A missing
// value and one beyond the qint16 limit of 32767 are stored as 0, neither wrapped nor clamped, and
// still use up a slot.
TEST(StripChartTest, SamplesAreStoredRoundedHalfToEven) {
    const QList<QPair<std::optional<double>, qint16>> cases = {
        {229.5, 230}, {230.5, 230},      {0.5, 0},   {229.6, 230},
        {-3.5, -4},   {std::nullopt, 0}, {40000, 0}, {-40000, 0},
    };
    for (const auto& [value, stored] : cases) {
        StripChart chart(QStringLiteral("Picture3"), Qt::red);
        chart.addSample(value);
        EXPECT_EQ(chart.ring()[0], stored) << (value ? *value : -1);
        EXPECT_EQ(chart.writeIndex(), 1);
    }
}

TEST(StripChartTest, ANonNumberLeavesAGapThatTheNextSegmentBridges) {
    StripChart chart(QStringLiteral("Picture3"), Qt::red);
    chart.setRange(120, 0);
    chart.addSample(60);
    chart.addSample(std::nullopt);
    // The missing sample takes position 1 but draws nothing, so the height of 60 is still
    // background there.
    EXPECT_EQ(chart.image().pixelColor(chart.toPixels(1, 60).toPoint()), StripChart::kBackground);
    chart.addSample(60);  // from position 0 straight to position 2
    // Both neighbours are 60, so the bridging line is level and must cross position 1 at exactly
    // that height.
    EXPECT_EQ(chart.image().pixelColor(chart.toPixels(1, 60).toPoint()), QColor(0, 0, 255));
}

TEST(StripChartTest, ARedrawFromPastTheLastIndexStartsAtIndexZero) {
    StripChart chart(QStringLiteral("Picture6"), QColor(0, 0, 255));
    chart.setRange(70, 40);
    // Fills slots 0 to 20 with 41 to 61, all inside the range of 40 to 70, so the oldest sample
    // sits in slot 0.
    for (int i = 0; i < 21; ++i) chart.addSample(41 + i);
    // The last slot is 20, so a start of 21 has to be taken as 0.
    chart.plot(21);
    // The line starts at the oldest sample, 41, not at the next one.
    EXPECT_NE(chart.image().pixelColor(chart.toPixels(0, 41).toPoint()), StripChart::kBackground);
    // A second point on the left edge must be empty, which shows that the pixel found above
    // belongs to the line and not to something filling the whole edge.
    EXPECT_EQ(chart.image().pixelColor(chart.toPixels(0, 43).toPoint()), StripChart::kBackground);
}

}  // namespace
}  // namespace lumora
