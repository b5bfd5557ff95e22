#pragma once

#include <QString>

class QFont;
class QLabel;
class QPushButton;
class QWidget;

namespace lumora::viewer {

// The windows were laid out in twips; 15 twips make a pixel at the usual resolution.
constexpr int px(int twips) {
    return twips / 15;
}

// A viewer window: its own top-level window, kept above ordinary windows, with a minimise box
// and no maximise box, on the light-grey background, at the client size given in twips.
void setUpViewerWindow(QWidget* window, const QString& name, const QString& caption, int widthTwips,
                       int heightTwips);

// A picture button (a 32 x 32 picture of the program's own, 480 x 480 twips) with its caption label
// centred below it in Arial 9 pt bold. Only the picture reacts to a click.
QPushButton* pictureButton(QWidget* window, const QString& name, const QString& labelName,
                           const QString& caption, const QString& picture, int x, int y,
                           int labelY);

// A transparent label sized to its plain text.
QLabel* plainLabel(QWidget* window, const QString& name, const QString& text, int x, int y);
// Gives a label its font and sizes it to its text in that font.
void setLabelFont(QLabel* label, const QFont& font);

// Grows the window, never shrinks it, until every control lies inside it with a small margin: at a
// larger text size the captions sized to their text need the room.
void growToFitControls(QWidget* window);

}  // namespace lumora::viewer
