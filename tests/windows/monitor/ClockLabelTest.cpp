// The clock labels draw their own text. Whatever the font, colours, box and scale, and after the
// font changes under them, each must look exactly as a plain label showing the same text.

#include "ClockLabel.h"
#include "LabelImage.h"

#include <QApplication>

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
