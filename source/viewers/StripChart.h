#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <array>
#include <optional>

namespace lumora {

// One strip chart of the data plot: the last 21 samples of one value, one a second, drawn as one
// line from left (oldest) to right (newest) on a light-green area. While the chart fills, each
// sample adds a segment; once full, each sample overwrites the oldest and the chart is drawn again
// from scratch, so the line moves one position to the left per sample.
//
// Horizontal positions run from 0 (left edge) to 20 (right edge); vertically the range's top
// value lies on the top edge and its bottom value on the bottom edge. The drawing is kept in an
// image and repainted from it.
class StripChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLastIndex = 20;
    static const QColor kBackground;

    StripChart(const QString& name, QColor firstPoint, QWidget* parent = nullptr);

    // A new range; what is drawn already stays until the next drawing.
    void setRange(double top, double bottom);
    double top() const { return top_; }
    double bottom() const { return bottom_; }

    // Stores the sample (rounded half to even; a value that is no number, or lies outside the
    // 16-bit range, leaves the entry as it was), draws it and moves on to the next index.
    void addSample(std::optional<double> value);
    // Draws the whole ring again from the oldest sample, at start, to the newest at the right edge.
    void plot(int start);
    // Back to an empty chart: cleared drawing, a ring of zeros, index 0, not full.
    void reset();

    const std::array<qint16, kLastIndex + 1>& ring() const { return ring_; }
    int writeIndex() const { return writeIndex_; }
    bool isFull() const { return full_; }
    const QImage& image() const { return image_; }
    // Where a chart position and value lie on the kept image, in pixels.
    QPointF toPixels(double position, double value) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clearImage();
    void drawScrolled(int start);
    void showIfChanged(const QImage& shown);
    void point(double position, double value, QColor colour);
    void lineTo(double position, double value);

    QColor firstPoint_;
    QImage image_;
    double top_ = 100;
    double bottom_ = 0;
    std::array<qint16, kLastIndex + 1> ring_{};
    int writeIndex_ = 0;
    bool full_ = false;
    QPointF current_;  // in chart coordinates: position, value
};

}  // namespace lumora
