#pragma once

#include <QList>
#include <QString>

class QFont;
class QLabel;
class QToolButton;
class QWidget;

namespace lumora {

// The settings windows' look, shared by both of them.

// The window was laid out in twips; 15 twips make a pixel at the usual resolution.
constexpr int twipsToPixels(int twips) {
    return twips / 15;
}

// A clickable picture with its caption under it. Only the picture reacts to a click; the caption
// is a plain label. x, y and the picture's side are in pixels.
struct PictureButton {
    QToolButton* picture = nullptr;
    QLabel* caption = nullptr;

    void setVisible(bool visible) const;
};
// The caption is centred under the picture and as wide as its text needs, kept inside the parent.
PictureButton addPictureButton(QWidget* parent, const QString& name, const QString& captionName,
                               const QString& caption, const QString& pictureName, int x, int y,
                               int side = 32);
// Puts picture buttons side by side, the last one ending at `right`: the pictures stand on the line
// `pictureBottom`, their captions on one line under them, each button as wide as its picture or
// its caption, with a gap between them so that no two captions read as one.
void arrangeInRow(const QList<PictureButton>& row, int right, int pictureBottom);
// The font of the captions under the pictures: Arial 9 pt bold.
QFont pictureCaptionFont();

// After the window has grown to its captions: the left strip runs down its whole height and the
// banner (Picture2) across its whole width.
void stretchStrips(QWidget* window);

// A light-blue strip (the left strip and the banner) at a place given in twips.
QWidget* addStrip(QWidget* parent, const QString& name, int left, int top, int width, int height);

// The light-blue strip down the left edge (Picture1) with the program's 48 x 48 icon (Image1).
void addIconStrip(QWidget* window, int heightTwips);

// The settings windows' grey background, no maximise box, and above the other windows.
void setSettingsWindowLook(QWidget* window, const QString& title, int widthTwips, int heightTwips);

}  // namespace lumora
