/*
 * Gives the countdown windows one look and places their parts. Positions and window sizes come in
 * twips and pass through px(); button and icon sizes are already in pixels. apply() sets up the
 * window itself, and the add functions create children that the window owns.
 */
#include "CountdownWindowLook.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace lumora::CountdownWindowLook {

int px(int twips) {
    // There are 1440 twips to an inch, so 15 make one pixel at 96 dots per inch. Integer division
    // drops the remainder: 1000 gives 66.
    return twips / 15;
}

void apply(QWidget* window, int widthTwips, int heightTwips) {
    // Tool: no task-bar button; frameless: no caption bar; on top of every other window.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 255));
    window->setPalette(palette);
    window->setFixedSize(px(widthTwips), px(heightTwips));
    // Must follow setFixedSize(), because centre() works from the window's current size.
    centre(window);
}

void centre(QWidget* window) {
    const QWidget* owner = window->parentWidget();
    QRect over;
    if (owner)
        over = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    // Over a centre of (960, 540) a 300 by 200 window has its own centre at (149, 99) and moves to
    // (811, 441). With neither owner nor screen the rectangle is invalid and the window stays
    // where it is.
    if (over.isValid()) window->move(over.center() - window->rect().center());
}

QLabel* addPicture(QWidget* window, const QString& name, const QPixmap& pixmap, int xTwips,
                   int yTwips) {
    auto* label = new QLabel(window);
    label->setObjectName(name);
    label->setPixmap(pixmap);
    label->setFixedSize(pixmap.size());
    label->move(px(xTwips), px(yTwips));
    return label;
}

QLabel* addLabel(QWidget* window, const QString& name, const QString& text, int xTwips, int yTwips,
                 const QString& family, double points) {
    auto* label = new QLabel(window);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(true);
    label->setFont(font);
    label->move(px(xTwips), px(yTwips));
    label->setText(text);
    // Comes after the font and the text, since both decide the size the label needs.
    label->adjustSize();
    return label;
}

QToolButton* addPictureButton(QWidget* window, const QString& name, const QPixmap& pixmap,
                              int xTwips, int yTwips, int sizePx) {
    auto* button = new QToolButton(window);
    button->setObjectName(name);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(sizePx, sizePx));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The 4 extra pixels leave a margin of 2 around the icon: 32 gives a 36 pixel button.
    button->setFixedSize(sizePx + 4, sizePx + 4);
    button->move(px(xTwips), px(yTwips));
    return button;
}

QPixmap warningIcon() {
    // The picture comes from the application's current style, so a QApplication must exist before
    // this is called.
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32);
}

QPixmap informationIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32);
}

}  // namespace lumora::CountdownWindowLook
