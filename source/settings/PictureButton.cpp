#include "PictureButton.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QToolButton>
#include <QWidget>

#include "Pictures.h"

namespace lumora {

void PictureButton::setVisible(bool visible) const {
    picture->setVisible(visible);
    caption->setVisible(visible);
}

PictureButton addPictureButton(QWidget* parent, const QString& name, const QString& captionName,
                               const QString& caption, const QString& pictureName, int x, int y,
                               int side) {
    PictureButton b;
    b.picture = new QToolButton(parent);
    b.picture->setObjectName(name);
    b.picture->setIcon(QIcon(picture(pictureName)));
    b.picture->setIconSize(QSize(side, side));
    b.picture->setAutoRaise(true);
    b.picture->setCursor(Qt::PointingHandCursor);
    b.picture->setGeometry(x, y, side + 4, side + 4);

    b.caption = new QLabel(caption, parent);
    b.caption->setObjectName(captionName);
    b.caption->setTextFormat(Qt::PlainText);
    b.caption->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    b.caption->setFont(font);
    b.caption->setGeometry(x - 20, y + side + 4, side + 44, 18);
    return b;
}

QWidget* addStrip(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(name);
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 255));
    strip->setPalette(pal);
    strip->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                       twipsToPixels(height));
    return strip;
}

void addIconStrip(QWidget* window, int heightTwips) {
    QWidget* strip = addStrip(window, QStringLiteral("Picture1"), 0, 0, 975, heightTwips);
    auto* icon = new QLabel(strip);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(picture(QStringLiteral("lumora"), QSize(48, 48)));
    icon->setGeometry(8, 8, 48, 48);
}

void setSettingsWindowLook(QWidget* window, const QString& title, int widthTwips, int heightTwips) {
    window->setWindowTitle(title);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window->resize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    window->setPalette(pal);
}

}  // namespace lumora
