#pragma once

#include <QWidget>

namespace lumora {

// A horizontal bar meter with a fractional range. Like the meters the readings were designed for,
// it refuses a value outside its range and keeps the one it had.
class Meter : public QWidget {
    Q_OBJECT

public:
    explicit Meter(double minimum, double maximum, QWidget* parent = nullptr);

    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double value() const { return value_; }

    // Returns false (and changes nothing) when value lies outside [minimum, maximum].
    bool setValue(double value);
    // A new range; the value is kept when it still fits, else it moves to the new minimum.
    void setRange(double minimum, double maximum);

    QSize sizeHint() const override { return {220, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double minimum_;
    double maximum_;
    double value_;
};

}  // namespace lumora
