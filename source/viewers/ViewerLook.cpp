#include "ViewerLook.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace lumora::viewer {

void setUpViewerWindow(QWidget* window, const QString& name, const QString& caption, int widthTwips,
                       int heightTwips) {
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
                           const QString& caption, int x, int y, int labelX, int labelY) {
    auto* button = new QPushButton(window);
    button->setObjectName(name);
    button->setGeometry(px(x), px(y), px(480), px(480));
    button->setFlat(true);
    button->setIconSize(QSize(32, 32));
    button->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(caption);
    QLabel* label = plainLabel(window, labelName, caption, labelX, labelY);
    label->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    label->adjustSize();
    return button;
}

QLabel* plainLabel(QWidget* window, const QString& name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, window);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->move(px(x), px(y));
    label->adjustSize();
    return label;
}

}  // namespace lumora::viewer
