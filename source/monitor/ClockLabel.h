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

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Character {
        QStaticText text;
        qreal advance = 0;
    };
    const Character& character(QChar c);
    // Whether the text is drawn character by character: digits and separators, on an enabled
    // label laid out as a plain one.
    bool drawnByCharacter(const QString& text) const;

    QHash<char16_t, Character> characters_;  // laid out for the current font
};

}  // namespace lumora
