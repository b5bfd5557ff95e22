#pragma once

#include <QPixmap>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace lumora {

// The look that the countdown windows share (manual shutdown, self-test): no frame, no task-bar
// button, a lavender background, always on top, centred over the owner (over the screen without
// one), a 32 x 32 warning icon that blinks and an "O K" picture button. Positions and sizes are
// given in twips, as the windows were laid out: 15 twips make one pixel.
namespace CountdownWindowLook {

int px(int twips);

// Window flags, background and placement; the size is the client area in twips.
void apply(QWidget* window, int widthTwips, int heightTwips);

// Centres the window over its owner, or over the screen when it has none.
void centre(QWidget* window);

// A picture at (x, y) twips, size in pixels.
QLabel* addPicture(QWidget* window, const QString& name, const QPixmap& pixmap, int xTwips,
                   int yTwips);

// A label of fixed text that sizes itself to its text, shown as plain text.
QLabel* addLabel(QWidget* window, const QString& name, const QString& text, int xTwips, int yTwips,
                 const QString& family, double points);

// A clickable picture with a pointing-hand pointer of its own.
QToolButton* addPictureButton(QWidget* window, const QString& name, const QPixmap& pixmap,
                              int xTwips, int yTwips, int sizePx);

QPixmap warningIcon();
QPixmap informationIcon();

}  // namespace CountdownWindowLook

}  // namespace lumora
