// What Qt alone costs for an idle tray program: a tray icon and a timer that ticks once a second,
// with nothing else to do. With "shown", a window is shown as well and each tick draws one digit
// in it again, as the monitor's clock draws its seconds when they turn. The idle
// monitor benchmark measures it beside the monitor, so the monitor's figures can be read against
// the toolkit's own.
//
//   qt-floor hidden|shown
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStaticText>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstring>

namespace {

// One digit that turns, drawn as cheaply as a widget can be: opaque, its glyphs laid out once.
class Digit : public QWidget {
public:
    Digit() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (int i = 0; i < 10; ++i) {
            digits_[i].setText(QString::number(i));
            digits_[i].prepare(QTransform(), font());
        }
    }
    void turn() {
        shown_ = (shown_ + 1) % 10;
        repaint(QRect(0, 0, fontMetrics().horizontalAdvance(QLatin1Char('0')) + 2, height()));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().window());
        painter.drawStaticText(QPointF(1, 2), digits_[shown_]);
    }

private:
    std::array<QStaticText, 10> digits_;
    int shown_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // As the monitor draws: without X11 shared memory.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    const bool shown = argc > 1 && std::strcmp(argv[1], "shown") == 0;
    QPixmap picture(22, 22);
    picture.fill(Qt::darkGreen);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();
    Digit window;
    window.resize(640, 480);
    if (shown) window.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1000);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (shown) window.turn();
    });
    tick.start();
    return app.exec();
}
