/*
 * Plots six UPS readings as strip charts, each with its current value written above it. The
 * constructor builds the controls and starts a one-second timer; each tick runs sample(), which
 * sets the voltage scale again and then reads either the USB or the serial part of the monitor
 * state. Both paths work on a local copy, adjust it for display, write the labels and add samples
 * to the charts. A lost connection is shown as zero readings on a fixed voltage scale. Closing the
 * window stops the timer and resets the charts.
 */
#include "PaintPictureWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <algorithm>
#include <optional>

#include "MonitorState.h"
#include "StripChart.h"
#include "TextForms.h"
#include "ViewerLook.h"

namespace lumora {

using viewer::px;

namespace {

const QColor kBlue(0, 0, 255);

// A shared value as a chart sample: a number, or a text that holds one ("" and "N/A" hold none).
std::optional<double> sampleOf(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The USB clamp of one shared voltage to the class's range; 0 and below (utility failure) stay.
void clampVoltage(QString& voltage, double low, double high) {
    const double v = numericValue(voltage);
    if (v > 0 && v < low) voltage = shortestDecimalText(low);
    if (numericValue(voltage) > high) voltage = shortestDecimalText(high);
}

struct ChartPlace {
    const char* picture;
    int x, y;
    const char* strip;
    const char* titleName;
    const char* title;
    int titleX;
    const char* value;
    int valueX;
};

// The order is a contract: input, output, load, battery, temperature, frequency. charts_ takes
// over these indices, and the constructor, Plot1 to Plot6 and the sampling methods address charts
// by number, so moving a row would put readings on the wrong chart. Positions are design units for
// px(); the strip begins 360 above y and the title 240 above.
const ChartPlace kCharts[6] = {
    {"Picture1", 600, 480, "Label1", "Label7", "Input Voltage", 720, "LblInputVoltage", 3120},
    {"Picture2", 4800, 480, "Label2", "Label8", "Output Voltage", 4920, "LblOutputVoltage", 7320},
    {"Picture3", 600, 3000, "Label3", "Label9", "Load", 720, "LblLoad", 3240},
    {"Picture4", 4800, 3000, "Label4", "Label10", "Battery Level", 4920, "LblBattery", 7440},
    {"Picture5", 600, 5520, "Label5", "Label11", "Temperature", 720, "LblTemperature", 2760},
    {"Picture6", 4800, 5520, "Label6", "Label12", "Frequency", 4920, "LblFrequency", 7440},
};

}  // namespace

PaintPictureWindow::PaintPictureWindow(Clock& clock, const MonitorState& state,
                                       std::function<double()> batteryMeter, QWidget* owner)
    : QWidget(owner), state_(state), batteryMeter_(std::move(batteryMeter)), timer_(clock, this) {
    viewer::setUpViewerWindow(this, QStringLiteral("frmPaintPicture"), QStringLiteral("Data Plot"),
                              8460, 7725);
    const QFont titleFont(QStringLiteral("Arial"), 9, QFont::Bold);
    const QFont axisFont(QStringLiteral("System"), 10, QFont::Bold);
    std::array<QLabel*, 6> values{};
    for (int i = 0; i < 6; ++i) {
        const ChartPlace& c = kCharts[i];
        auto* strip = new QLabel(this);
        strip->setObjectName(QString::fromLatin1(c.strip));
        strip->setGeometry(px(c.x), px(c.y - 360), px(3375), px(375));
        strip->setAutoFillBackground(true);
        QPalette white = strip->palette();
        white.setColor(QPalette::Window, Qt::white);
        strip->setPalette(white);
        QLabel* title = viewer::plainLabel(this, QString::fromLatin1(c.titleName),
                                           QString::fromLatin1(c.title), c.titleX, c.y - 240);
        viewer::setLabelFont(title, titleFont);
        QLabel* value =
            viewer::plainLabel(this, QString::fromLatin1(c.value), QString(), c.valueX, c.y - 240);
        value->setFont(titleFont);
        QPalette blue = value->palette();
        blue.setColor(QPalette::WindowText, kBlue);
        value->setPalette(blue);
        // The value takes the strip from the end of the title to its right edge, flush right, so
        // that the longest reading stays on the strip at any text size.
        const int valueLeft = std::min(value->x(), title->geometry().right() + 6);
        value->setGeometry(valueLeft, value->y(), strip->geometry().right() - 3 - valueLeft,
                           value->sizeHint().height());
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values[i] = value;
        charts_[i] = new StripChart(QString::fromLatin1(c.picture), i == 5 ? kBlue : Qt::red, this);
        charts_[i]->setGeometry(px(c.x), px(c.y), px(3375), px(2055));
    }
    input_ = values[0];
    output_ = values[1];
    load_ = values[2];
    battery_ = values[3];
    temperature_ = values[4];
    frequency_ = values[5];

    // An axis caption stands flush right against the left edge of its chart, wide enough for every
    // text it may show (the voltage axes change with the voltage class).
    const QStringList voltages = {QStringLiteral("150"), QStringLiteral("90"),
                                  QStringLiteral("280"), QStringLiteral("160")};
    // The x given to plainLabel() is provisional, since the final place depends on the measured
    // width. With a chart at pixel 40 and a widest text of 24, the label starts at 12 and is 26
    // wide, which leaves two pixels free before the chart. Measuring all the texts up front means
    // a caption can change later without being moved or cut off.
    auto axis = [&](const char* name, const char* text, int chartX, int y,
                    const QStringList& texts = {}) {
        QLabel* label = viewer::plainLabel(this, QString::fromLatin1(name),
                                           QString::fromLatin1(text), chartX, y);
        label->setFont(axisFont);
        QPalette blue = label->palette();
        blue.setColor(QPalette::WindowText, kBlue);
        label->setPalette(blue);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        const QFontMetrics metrics(axisFont, label);
        int width = metrics.horizontalAdvance(label->text());
        for (const QString& t : texts) width = std::max(width, metrics.horizontalAdvance(t));
        label->setGeometry(px(chartX) - 2 - (width + 2), px(y), width + 2,
                           label->sizeHint().height());
        return label;
    };
    inputAxisTop_ = axis("Label13", "150", 600, 480, voltages);
    inputAxisBottom_ = axis("Label14", "90", 600, 2280, voltages);
    outputAxisBottom_ = axis("Label15", "90", 4800, 2280, voltages);
    outputAxisTop_ = axis("Label16", "150", 4800, 480, voltages);
    axis("Label18", "120", 600, 3000);
    axis("Label17", "0", 600, 4785);
    axis("Label19", "100", 4800, 3000);
    axis("Label20", "0", 4800, 4785);
    axis("Label21", "100", 600, 5520);
    axis("Label22", "0", 600, 7290);
    axis("Label23", "70", 4800, 5520);
    axis("Label24", "40", 4800, 7290);

    // Covers exactly the place of the temperature chart, with the same geometry as row 4 of
    // kCharts. showTemperatureChart() keeps one of the two visible, so a change to that row has to
    // be repeated here.
    placeholder_ = new QLabel(this);
    placeholder_->setObjectName(QStringLiteral("Picture7"));
    placeholder_->setGeometry(px(600), px(5520), px(3375), px(2055));
    placeholder_->setAutoFillBackground(true);
    QPalette grey = placeholder_->palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    placeholder_->setPalette(grey);
    placeholder_->hide();

    // The axis captions and the first two charts must exist before this call, which writes to
    // them. The ranges below do not depend on the voltage class and are set only once.
    setVoltageClass();
    charts_[2]->setRange(120, 0);
    charts_[3]->setRange(110, 0);
    charts_[4]->setRange(100, 0);
    charts_[5]->setRange(70, 40);

    timer_.setObjectName(QStringLiteral("TimerInputVoltage"));
    timer_.setInterval(1000);
    connect(&timer_, &Timer::timeout, this, &PaintPictureWindow::sample);
    // No sample is taken here, so the value labels stay empty until the first tick. The connection
    // is checked separately below so that the captions are right before then.
    timer_.start();
    const bool connected = state_.isUsb() ? state_.usb.upsConnected : state_.serial.UpsConnected;
    if (!connected) showDisconnectedScale();
    viewer::growToFitControls(this);
}

// Plot1 to Plot6 hand their argument unchanged to charts 0 to 5, in the order of kCharts.
void PaintPictureWindow::Plot1(int Startx1) {
    charts_[0]->plot(Startx1);
}
void PaintPictureWindow::Plot2(int Startx2) {
    charts_[1]->plot(Startx2);
}
void PaintPictureWindow::Plot3(int Startx3) {
    charts_[2]->plot(Startx3);
}
void PaintPictureWindow::Plot4(int Startx4) {
    charts_[3]->plot(Startx4);
}
void PaintPictureWindow::Plot5(int Startx5) {
    charts_[4]->plot(Startx5);
}
void PaintPictureWindow::Plot6(int Startx6) {
    charts_[5]->plot(Startx6);
}

// Runs at the start of every sample, so a change of lowVoltageRange shows at the next tick.
// Captions and chart ranges come from the same texts and cannot drift apart: the low class gives
// 150 and 90, the other 280 and 160. A new class value also needs its text in the constructor's
// list of caption widths.
void PaintPictureWindow::setVoltageClass() {
    const bool low = state_.lowVoltageRange;
    const QString top = low ? QStringLiteral("150") : QStringLiteral("280");
    const QString bottom = low ? QStringLiteral("90") : QStringLiteral("160");
    inputAxisTop_->setText(top);
    inputAxisBottom_->setText(bottom);
    outputAxisBottom_->setText(bottom);
    outputAxisTop_->setText(top);
    for (int i = 0; i < 2; ++i) charts_[i]->setRange(top.toDouble(), bottom.toDouble());
}

// Changes the captions only; the chart ranges stay as setVoltageClass() left them. It must
// therefore run after that method, and the next tick's call puts the class captions back before
// the connection is tested again.
void PaintPictureWindow::showDisconnectedScale() {
    inputAxisTop_->setText(QStringLiteral("150"));
    inputAxisBottom_->setText(QStringLiteral("90"));
    outputAxisBottom_->setText(QStringLiteral("90"));
    outputAxisTop_->setText(QStringLiteral("150"));
}

void PaintPictureWindow::showTemperatureChart(bool shown) {
    placeholder_->setVisible(!shown);
    charts_[4]->setVisible(shown);
}

void PaintPictureWindow::sample() {
    setVoltageClass();
    if (state_.isUsb())
        sampleUsb();
    else
        sampleSerial();
}

void PaintPictureWindow::sampleUsb() {
    // The plot holds, zeroes and draws its own copy: the live values stay what the UPS said for
    // the panel, the alarms and the history rows.
    UsbStatus usb = state_.usb;
    showTemperatureChart(usb.temperatureAvailable);
    const double low = state_.lowVoltageRange ? 90 : 160;
    const double high = state_.lowVoltageRange ? 150 : 280;
    clampVoltage(usb.inputVoltage, low, high);
    clampVoltage(usb.outputVoltage, low, high);
    // Comes after the clamping and the first showTemperatureChart() call because it overrides
    // both. The temperature chart is shown even without a sensor, and the Fahrenheit text works
    // out as 32.0 for zero Celsius.
    if (!usb.upsConnected) {
        const QString zero = QStringLiteral("0");
        usb.inputVoltage = zero;
        usb.outputVoltage = zero;
        usb.loadPercent = zero;
        usb.temperatureC = zero;
        usb.batteryVoltage = zero;
        usb.temperatureF = QString::asprintf("%04.1f", 9.0 / 5.0 * 0 + 32);
        usb.frequency = zero;
        showTemperatureChart(true);
        showDisconnectedScale();
    }
    input_->setText(usb.inputVoltage + QStringLiteral(" V"));
    output_->setText(usb.outputVoltage + QStringLiteral(" V"));
    battery_->setText(usb.batteryLevelText);
    // With a sensor but no connection this reads "32.0 F(0 C)". The label carries both units, but
    // the chart is fed the Celsius value alone.
    temperature_->setText(usb.temperatureAvailable ? usb.temperatureF + QStringLiteral(" F(") +
                                                         usb.temperatureC + QStringLiteral(" C)")
                                                   : QStringLiteral("0F"));
    frequency_->setText(usb.frequency + QStringLiteral(" Hz"));
    load_->setText(usb.loadPercent + QStringLiteral(" %"));

    charts_[0]->addSample(sampleOf(usb.inputVoltage));
    charts_[1]->addSample(sampleOf(usb.outputVoltage));
    charts_[2]->addSample(sampleOf(usb.loadPercent));
    // The battery chart is fed by the callback given to the constructor, not by the level text on
    // the label. Without a callback it gets a missing sample.
    charts_[3]->addSample(batteryMeter_ ? std::optional<double>(batteryMeter_()) : std::nullopt);
    // The same condition that makes the chart visible above: while the placeholder covers it, no
    // temperature samples are added.
    if (usb.temperatureAvailable || !usb.upsConnected)
        charts_[4]->addSample(sampleOf(usb.temperatureC));
    charts_[5]->addSample(sampleOf(usb.frequency));
}

void PaintPictureWindow::sampleSerial() {
    const SerialLinkState& serial = state_.serial;
    SerialUpsStatus s = serial.status;  // the plot's own copy, as on USB
    // Unlike on USB, only the voltages, the frequency and the temperature text are replaced. Load,
    // battery level and the plotted temperature keep the values of the last status. The serial
    // voltages are not clamped to the class either.
    if (!serial.UpsConnected) {
        s.SerialInputVoltage = 0;
        s.SerialOutputVoltage = 0;
        s.SerialFrequency = QStringLiteral("0");
        s.TemperatureText = QStringLiteral("0F");
        showDisconnectedScale();
    }
    showTemperatureChart(serial.TemperatureSupported);
    input_->setText(shortestDecimalText(s.SerialInputVoltage) + QStringLiteral(" V"));
    output_->setText(shortestDecimalText(s.SerialOutputVoltage) + QStringLiteral(" V"));
    // The level is plotted and shown with at most four characters: 56.25 becomes 56.2.
    if (signedNumberText(s.SerialBatteryLevel).size() >= 4)
        s.SerialBatteryLevel = numericValue(shortestDecimalText(s.SerialBatteryLevel).left(4));
    // Digits beyond the fourth character are dropped, not rounded, so 56.29 also gives 56.2. The
    // shortened number is stored in the copy, so the label and the chart agree.
    battery_->setText(shortestDecimalText(s.SerialBatteryLevel) + QStringLiteral(" %"));
    temperature_->setText(serial.TemperatureSupported ? s.TemperatureText : QString());
    frequency_->setText(s.SerialFrequency + QStringLiteral(" HZ"));
    load_->setText(s.SerialLoadPercent + QStringLiteral(" %"));

    charts_[0]->addSample(s.SerialInputVoltage);
    charts_[1]->addSample(s.SerialOutputVoltage);
    charts_[2]->addSample(sampleOf(s.SerialLoadPercent));
    charts_[3]->addSample(s.SerialBatteryLevel);
    // Added on every tick even when the sensor is unsupported and the chart hidden, which differs
    // from the USB path.
    charts_[4]->addSample(s.SerialTemperature);
    charts_[5]->addSample(sampleOf(s.SerialFrequency));
}

void PaintPictureWindow::closeEvent(QCloseEvent* event) {
    // The timer stops first so that no later tick can add samples to charts that were just reset.
    // Only the constructor starts it, so sampling lasts for one opening of the window.
    timer_.stop();
    for (StripChart* chart : charts_) chart->reset();
    QWidget::closeEvent(event);
}

}  // namespace lumora
