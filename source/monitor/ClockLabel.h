#pragma once

#include <QHash>
#include <QLabel>
#include <QStaticText>

namespace lumora {

// A label of the status-bar clock. It is a plain-text label as any other (its text, name and
// accessible name are the label's), but it draws itself: the time turns every second the window
// is shown, and a label drawn by the style lays its text out again on every paint. This one keeps
// each character it has drawn laid out once for its font, fills its own background and draws the
// characters side by side, left-aligned and centred in height as a label puts them. Nothing under
// it is drawn when it turns.
//
// Text with letters (the weekday) is drawn as a label draws it, so that pairs of letters keep the
// font's kerning; it changes once a day.
class ClockLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClockLabel(QWidget* parent = nullptr);

    // Sets the text as setText() does, for a clock that turns: only the label from the first
    // character that changed to its right edge is drawn again, and at once, rather than the
    // whole label at the next pass of the event loop. The seconds turn alone most of the time.
    void showText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Character {
        QStaticText text;
        qreal advance = 0;
        // Where its ink may reach, from where it is drawn: a glyph may reach a little beyond its
        // advance on either side.
        qreal inkLeft = 0;
        qreal inkRight = 0;
    };
    const Character& character(QChar c);
    // Whether the text is drawn character by character: digits and separators, on an enabled
    // label laid out as a plain one.
    bool drawnByCharacter(const QString& text) const;

    QHash<char16_t, Character> characters_;  // laid out for the current font
    qreal lineHeight_ = -1;                   // of the current font; -1 until measured
};

}  // namespace lumora
