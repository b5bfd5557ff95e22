// The clock labels draw their own text. Whatever the font, colours, box and scale, and after the
// font changes under them, each must look exactly as a plain label showing the same text.

#include "ClockLabel.h"
#include "LabelImage.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

TEST(ClockLabel, LooksAsAPlainLabelShowingTheSameText) {
    const QFont base = QApplication::font();
    QFont large = base;
    large.setPointSizeF(base.pointSizeF() * 1.6);
    const QFont serif(QStringLiteral("DejaVu Serif"), 11, QFont::Bold);
    const QPalette plain = QApplication::palette();
    QPalette coloured = plain;
    coloured.setColor(QPalette::Window, QColor(255, 255, 200));
    coloured.setColor(QPalette::WindowText, QColor(160, 0, 0));
    struct Case {
        const char* name;
        QFont font;
        QPalette palette;
        QSize roomToSpare;  // beyond the text's own size
        qreal ratio;        // device pixels to a pixel of the layout
    };
    const Case cases[] = {
        {"the default font", base, plain, {0, 0}, 1},
        {"the default font at scale 2", base, plain, {0, 0}, 2},
        {"a larger font in a taller box", large, plain, {9, 7}, 1},
        {"a larger font at scale 2", large, plain, {9, 7}, 2},
        {"bold serif in colours of its own at scale 1.25", serif, coloured, {3, 4}, 1.25},
    };
    // One label through all the cases: the font it had before must not linger.
    ClockLabel label;
    for (const Case& c : cases) {
        label.setFont(c.font);
        label.setPalette(c.palette);
        label.setText(QStringLiteral("2026-03-07"));
        label.setFixedSize(label.sizeHint() + c.roomToSpare);
        const QImage blank = plainLabelImage(label, {}, c.ratio);
        for (const char* text :
             {"00:00:00", "23:59:58", "11:11:11", "2026-03-07", "Wednesday", ""}) {
            label.setText(QString::fromLatin1(text));
            const QImage drawn = labelImage(label, c.ratio);
            EXPECT_TRUE(drawn == plainLabelImage(label, label.text(), c.ratio))
                << c.name << ": " << text;
            EXPECT_EQ(drawn == blank, label.text().isEmpty()) << c.name << ": " << text;
        }
    }
}

// A shown clock label that turns draws only the part from the first character that changed to the
// end of the text, at once; what the window then shows of it is what a plain label showing the
// new text shows, also when a character of another width moves those after it, or the text grows
// or shrinks.
TEST(ClockLabel, TurningDrawsOnlyFromTheFirstChangeAndShowsThePlainLabel) {
    QWidget window;
    ClockLabel label(&window);
    label.setFont(QFont(QStringLiteral("DejaVu Serif"), 13));
    label.setText(QStringLiteral("88:88:88:88"));
    label.setFixedSize(label.sizeHint() + QSize(6, 4));
    label.move(5, 3);
    window.resize(label.size() + QSize(10, 6));
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    struct PaintedPart : QObject {
        QList<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->rect();
            return false;
        }
    } painted;
    label.installEventFilter(&painted);

    const auto onScreen = [&] {
        const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
        return screen.copy(label.geometry()).convertToFormat(QImage::Format_RGB32);
    };
    const auto plain = [&] {
        return plainLabelImage(label, label.text()).convertToFormat(QImage::Format_RGB32);
    };
    struct Turn {
        const char* text;
        bool whole;  // the change starts at the first character
    };
    for (const Turn& turn : {Turn{"09:59:58", true}, Turn{"09:59:59", false},
                             Turn{"10:00:00", true}, Turn{"10:00:01", false},
                             Turn{"10:1-:--", false}, Turn{"10:1:1:1:1", false},
                             Turn{"10:1", false}, Turn{"", true}, Turn{"7", true}}) {
        painted.rects.clear();
        label.showText(QString::fromLatin1(turn.text));
        EXPECT_EQ(label.text(), QString::fromLatin1(turn.text));
        // Drawn before the event loop runs again, and only once.
        ASSERT_EQ(painted.rects.size(), 1) << turn.text;
        const QRect part = painted.rects.first();
        if (!turn.whole) {
            EXPECT_GT(part.left(), 0) << turn.text;
        }
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(painted.rects.size(), 1) << turn.text;
        EXPECT_TRUE(onScreen() == plain()) << turn.text;
    }
    // The seconds alone: the part drawn is a little more than the last character.
    label.showText(QStringLiteral("10:00:00"));
    painted.rects.clear();
    label.showText(QStringLiteral("10:00:01"));
    ASSERT_EQ(painted.rects.size(), 1);
    EXPECT_LT(painted.rects.first().width(), label.width() / 3);
    EXPECT_TRUE(onScreen() == plain());
}
