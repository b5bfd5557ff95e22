/*
 * Gives the viewer windows a common look. Positions and sizes arrive in twips and are turned into
 * pixels with px, while captions take their size from their text and font. Because of that,
 * growToFitControls belongs after the controls are placed and their fonts are set.
 */
#include "ViewerLook.h"

#include <QLabel>
#include <QPushButton>

#include "Pictures.h"

namespace lumora::viewer {

void setUpViewerWindow(QWidget* window, const QString& name, const QString& caption, int widthTwips,
                       int heightTwips) {
    // setWindowFlags hides a window that is already visible, so this setup belongs before the
    // window is shown.
    window->setObjectName(name);
    window->setWindowTitle(caption);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint);
    window->resize(px(widthTwips), px(heightTwips));
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    window->setPalette(pal);
}

QPushButton* pictureButton(QWidget* window, const QString& name, const QString& labelName,
                           const QString& caption, const QString& picture, int x, int y,
                           int labelY) {
    auto* button = new QPushButton(window);
    button->setObjectName(name);
    button->setGeometry(px(x), px(y), px(480), px(480));
    button->setFlat(true);
    button->setIconSize(QSize(32, 32));
    // Each button its own picture, so that Clear never looks like O K.
    button->setIcon(QIcon(lumora::picture(picture, QSize(32, 32))));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(caption);
    QLabel* label = plainLabel(window, labelName, caption, x, labelY);
    setLabelFont(label, QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    // Centring needs the final width, so it follows setLabelFont. With x = 600 the button covers
    // pixels 40 to 71, its centre is 55, and a label 60 wide starts at 25.
    label->move(button->geometry().center().x() - label->width() / 2, label->y());
    return button;
}

void setLabelFont(QLabel* label, const QFont& font) {
    label->setFont(font);
    label->adjustSize();
}

void growToFitControls(QWidget* window) {
    constexpr int kMargin = 4;
    QRect needed = window->rect();
    // Only direct children have a geometry in this window's coordinates, and child windows are
    // placed on the screen instead. A control ending at 220 in a window 200 wide widens it to 224.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) needed |= child->geometry().adjusted(0, 0, kMargin, kMargin);
    window->resize(needed.size().expandedTo(window->size()));
}

QLabel* plainLabel(QWidget* window, const QString& name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, window);
    label->setObjectName(name);
    // Without this, text that looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->move(px(x), px(y));
    label->adjustSize();
    return label;
}

}  // namespace lumora::viewer
