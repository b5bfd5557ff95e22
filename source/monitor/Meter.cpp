/*
 * Draws a value as a filled bar: setValue and setRange store the numbers and request a repaint
 * only when something changed, and paintEvent works out the bar from them.
 */
#include "Meter.h"

#include <QPainter>

namespace lumora {

Meter::Meter(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), value_(minimum) {
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool Meter::setValue(double value) {
    if (!(value >= minimum_ && value <= maximum_)) return false;  // also refuses NaN
    if (value != value_) {
        value_ = value;
        update();
    }
    return true;
}

void Meter::setRange(double minimum, double maximum) {
    // Every poll sets the scale again; a meter that looks the same is not drawn again.
    if (minimum == minimum_ && maximum == maximum_) return;
    minimum_ = minimum;
    maximum_ = maximum;
    // Tested against the new limits, so it must follow both assignments: 230 under a new 90-150
    // range becomes 90.
    if (!(value_ >= minimum_ && value_ <= maximum_)) value_ = minimum_;
    update();
}

void Meter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(frame, QColor(240, 240, 240));
    const double span = maximum_ - minimum_;
    // An empty or reversed range gives an empty bar instead of a division by zero.
    const double fraction = span > 0 ? (value_ - minimum_) / span : 0.0;
    QRect bar = frame.adjusted(1, 1, 0, 0);
    // At widget width 220 the inside is 218 pixels, so 120 on a 90-150 range fills 109.
    bar.setWidth(int(bar.width() * fraction));
    p.fillRect(bar, QColor(46, 125, 50));
    p.setPen(QColor(120, 120, 120));
    p.drawRect(frame);
}

}  // namespace lumora
