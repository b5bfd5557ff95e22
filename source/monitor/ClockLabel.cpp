#include "ClockLabel.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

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
    made.advance = QFontMetricsF(font(), this).horizontalAdvance(QString(c));
    return *characters_.insert(c.unicode(), made);
}

void ClockLabel::paintEvent(QPaintEvent* event) {
    const QString shown = text();
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
        if (drawnByCharacter(shown)) {
            // Where a label's text layout puts one line: at the left, centred in height.
            const QFontMetricsF metrics(font(), this);
            const QRect box = contentsRect();
            const qreal top =
                box.top() + (box.height() - (metrics.ascent() + metrics.descent())) / 2;
            painter.setPen(QPen(palette().brush(foregroundRole()), 1));
            qreal x = box.left();
            for (QChar c : shown) {
                const Character& drawn = character(c);
                painter.drawStaticText(QPointF(x, top), drawn.text);
                x += drawn.advance;
            }
            return;
        }
    }
    QLabel::paintEvent(event);
}

void ClockLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) characters_.clear();
    QLabel::changeEvent(event);
}

}  // namespace lumora
