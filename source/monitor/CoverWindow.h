#pragma once

#include <QWidget>

namespace lumora {

class Clock;
class Timer;

// The cover shown at start-up and by About: one picture, no border, closes itself on the 19th
// tick of its 100 ms timer (about 1.9 s).
class CoverWindow : public QWidget {
    Q_OBJECT

public:
    explicit CoverWindow(Clock& clock, QWidget* owner = nullptr);

    int ticks() const { return ticks_; }

private:
    void tick();

    Timer* timer_;
    int ticks_ = 0;
};

}  // namespace lumora
