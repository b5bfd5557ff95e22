/*
 * Draws samples into a fixed-size image that paintEvent stretches over the widget. A ring of
 * 16-bit values holds the history, and writeIndex_ names the entry the next sample goes to. Until
 * the ring has filled once, a sample adds a segment from current_; after that the picture is
 * rebuilt from the ring.
 */
#include "StripChart.h"

#include <QPainter>
#include <cmath>

#include "TextForms.h"

namespace lumora {

const QColor StripChart::kBackground(192, 255, 192);

namespace {
const QColor kLine(0, 0, 255);
}

StripChart::StripChart(const QString& name, QColor firstPoint, QWidget* parent)
    : QWidget(parent), firstPoint_(firstPoint) {
    setObjectName(name);
    image_ = QImage(225, 137, QImage::Format_RGB32);
    clearImage();
}

void StripChart::setRange(double top, double bottom) {
    if (top == bottom) return;  // a range without height has no place for any value
    top_ = top;
    bottom_ = bottom;
}

// On the 225 x 137 image with range 100 to 0, position 10 and value 50 give x = 10 / 20 * 224 =
// 112 and y = 0.5 * 136 = 68.
QPointF StripChart::toPixels(double position, double value) const {
    const double x = position / kLastIndex * (image_.width() - 1);
    const double y = (top_ - value) / (top_ - bottom_) * (image_.height() - 1);
    return {x, y};
}

void StripChart::clearImage() {
    image_.fill(kBackground);
    current_ = QPointF(0, 0);
}

void StripChart::showIfChanged(const QImage& shown) {
    // A steady value scrolls into the same picture second after second: the screen is only
    // drawn again when the picture changed.
    if (image_ != shown) update();
}

void StripChart::point(double position, double value, QColor colour) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::SquareCap));
    painter.drawPoint(toPixels(position, value));
    current_ = QPointF(position, value);
}

void StripChart::lineTo(double position, double value) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kLine, 2, Qt::SolidLine));
    // The image clips a line that leaves the area at its edge.
    painter.drawLine(toPixels(current_.x(), current_.y()), toPixels(position, value));
    current_ = QPointF(position, value);
}

void StripChart::addSample(std::optional<double> value) {
    // The copy shares its pixels until the next drawing detaches image_, so it keeps the old
    // picture for the comparison.
    const QImage shown = image_;
    // The 1e15 bound keeps huge values away from the conversion to a whole number; the 16-bit
    // check follows.
    if (value && std::isfinite(*value) && std::abs(*value) < 1e15) {
        const qint64 whole = roundHalfEven(*value);
        if (whole >= -32768 && whole <= 32767) ring_[writeIndex_] = qint16(whole);
    }
    const bool drawable = value && std::isfinite(*value);
    if (full_) {
        // The entry after the one just written is the oldest. Writing index 4 draws 5 to 20, then
        // 0 to 4; writing 20 passes 21, which wraps to 0.
        drawScrolled(writeIndex_ + 1);
    } else if (writeIndex_ > 0) {
        // The unrounded value is drawn here, while scrolled redraws use the rounded ring: 49.6
        // later appears as 50.
        if (drawable) lineTo(writeIndex_, *value);
    } else {
        clearImage();
        if (drawable) point(0, *value, firstPoint_);
    }
    if (++writeIndex_ > kLastIndex) {
        writeIndex_ = 0;
        full_ = true;
    }
    showIfChanged(shown);
}

void StripChart::plot(int start) {
    const QImage shown = image_;
    drawScrolled(start);
    showIfChanged(shown);
}

void StripChart::drawScrolled(int start) {
    clearImage();
    int a = start > kLastIndex ? 0 : start;
    if (a < 0) a = 0;
    point(0, ring_[a], firstPoint_);
    for (int i = 1; i <= kLastIndex; ++i) {
        a = a >= kLastIndex ? 0 : a + 1;
        lineTo(i, ring_[a]);
    }
}

void StripChart::reset() {
    const QImage shown = image_;
    ring_.fill(0);
    writeIndex_ = 0;
    full_ = false;
    clearImage();
    showIfChanged(shown);
}

void StripChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), image_);
    painter.setPen(Qt::black);
    // An outline reaches one pixel beyond its rectangle's size, so the rectangle is reduced to
    // keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace lumora
