#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "Timer.h"

class QLabel;

namespace lumora {

class Clock;
class StripChart;
struct MonitorState;

// The data plot "Data Plot": six strip charts of the live UPS values (input and output voltage,
// load, battery level, temperature, frequency), sampled once a second from the values the status
// poll of the link in use keeps. The sampler works on its own copy of those values: on USB it
// holds the voltages within the voltage charts' range, while no UPS is connected it plots zeroes,
// and on the serial link it cuts the battery level to four characters. The shared live values are
// only read, so the panel and the history keep what the UPS said.
class PaintPictureWindow : public QWidget {
    Q_OBJECT

public:
    // batteryMeter: the main window's battery meter reading, the battery sample on USB.
    PaintPictureWindow(Clock& clock, const MonitorState& state,
                       std::function<double()> batteryMeter, QWidget* owner = nullptr);

    // The scrolled redraws of the six charts, from the oldest sample at Startx.
    void Plot1(int Startx1);
    void Plot2(int Startx2);
    void Plot3(int Startx3);
    void Plot4(int Startx4);
    void Plot5(int Startx5);
    void Plot6(int Startx6);

    StripChart* chart(int number) const { return charts_[number - 1]; }
    const Timer& sampler() const { return timer_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void sample();
    void sampleUsb();
    void sampleSerial();
    void setVoltageClass();
    void showDisconnectedScale();
    void showTemperatureChart(bool shown);

    const MonitorState& state_;
    std::function<double()> batteryMeter_;
    std::array<StripChart*, 6> charts_{};
    QLabel* placeholder_ = nullptr;  // Picture7
    QLabel* inputAxisTop_ = nullptr;
    QLabel* inputAxisBottom_ = nullptr;
    QLabel* outputAxisBottom_ = nullptr;
    QLabel* outputAxisTop_ = nullptr;
    QLabel* input_ = nullptr;
    QLabel* output_ = nullptr;
    QLabel* load_ = nullptr;
    QLabel* battery_ = nullptr;
    QLabel* temperature_ = nullptr;
    QLabel* frequency_ = nullptr;
    Timer timer_;
};

}  // namespace lumora
