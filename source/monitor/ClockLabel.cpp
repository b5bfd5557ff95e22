#include "ClockLabel.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lumora {

ClockLabel::ClockLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The label paints every pixel of itself, so what lies under it is never drawn for it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool ClockLabel::drawnByCharacter(const QString& text) const {
    if (!isEnabled() || alignment() != (Qt::AlignLeft | Qt::AlignVCenter) || frameWidth() != 0 ||
        margin() != 0 || indent() > 0)
        return false;
    // Letters may be kerned in pairs, and a character outside the basic plane takes two.
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c.isLetter() || c.isSurrogate(); });
}

const ClockLabel::Character& ClockLabel::character(QChar c) {
    auto found = characters_.constFind(c.unicode());
    if (found != characters_.constEnd()) return *found;
    Character made;
    made.text.setText(QString(c));
    made.text.setTextFormat(Qt::PlainText);
    made.text.prepare(QTransform(), font());
    // Measured as a string, so the advance is rounded as the text layout of a whole line rounds it.
    const QFontMetricsF metrics(font(), this);
    made.advance = metrics.horizontalAdvance(QString(c));
    // A pixel more on each side for the smoothing of the glyph's edges.
    const QRectF ink = metrics.boundingRect(c);
    made.inkLeft = std::min(qreal(0), ink.left()) - 1;
    made.inkRight = std::max(made.advance, ink.right()) + 1;
    return *characters_.insert(c.unicode(), made);
}

void ClockLabel::showText(const QString& text) {
    const QString before = this->text();
    if (text == before) return;
    if (!isVisible() || !updatesEnabled() || !drawnByCharacter(before) ||
        !drawnByCharacter(text)) {
        setText(text);
        return;
    }
    // Characters before the first that changed stay where they are; from there on, one of
    // another width moves all that follow it. What is drawn again is where the ink of the old
    // characters from there was and where that of the new ones goes.
    qsizetype same = 0;
    while (same < before.size() && same < text.size() && before[same] == text[same]) ++same;
    qreal start = contentsRect().left();
    for (qsizetype i = 0; i < same; ++i) start += character(text[i]).advance;
    qreal inkLeft = start;
    qreal inkRight = start;
    for (const QString* t : {&before, &text}) {
        qreal x = start;
        for (qsizetype i = same; i < t->size(); ++i) {
            const Character& drawn = character(t->at(i));
            inkLeft = std::min(inkLeft, x + drawn.inkLeft);
            inkRight = std::max(inkRight, x + drawn.inkRight);
            x += drawn.advance;
        }
    }
    const QRect part = QRect(QPoint(int(std::floor(inkLeft)), 0),
                             QPoint(int(std::ceil(inkRight)), height() - 1)) & rect();
    // The label's own setText() asks to draw all of it later; the part that changed is drawn here.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    repaint(part);
}

void ClockLabel::paintEvent(QPaintEvent* event) {
    const QString shown = text();
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
        if (drawnByCharacter(shown)) {
            // Where a label's text layout puts one line: at the left, centred in height.
            if (lineHeight_ < 0) {
                const QFontMetricsF metrics(font(), this);
                lineHeight_ = metrics.ascent() + metrics.descent();
            }
            const QRect box = contentsRect();
            const qreal top = box.top() + (box.height() - lineHeight_) / 2;
            painter.setPen(QPen(palette().brush(foregroundRole()), 1));
            // Only the characters whose ink may reach into the part being drawn.
            const qreal from = event->rect().left();
            const qreal to = event->rect().right() + 1;
            qreal x = box.left();
            for (QChar c : shown) {
                const Character& drawn = character(c);
                if (x + drawn.inkRight > from && x + drawn.inkLeft < to)
                    painter.drawStaticText(QPointF(x, top), drawn.text);
                x += drawn.advance;
            }
            return;
        }
    }
    QLabel::paintEvent(event);
}

void ClockLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        characters_.clear();
        lineHeight_ = -1;
    }
    QLabel::changeEvent(event);
}

}  // namespace lumora
