/*
 * Creates and places the controls that give the settings windows their common look: pictures with
 * captions, coloured strips and the window's own flags and background. A button is first placed on
 * its own, and arrangeInRow() can later move a whole set using the measured caption widths. The
 * strips are found again by object name when they are stretched, so those names tie the functions
 * together. Parent widgets own everything created here; a PictureButton merely carries two
 * pointers and can be copied freely.
 */
#include "PictureButton.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "Pictures.h"

namespace lumora {

// Both pointers must be set, as addPictureButton() leaves them. The function can be const because
// it changes the widgets and not the pointers.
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
    // The button is 4 pixels larger than its icon each way, so a 32 pixel picture takes 36.
    b.picture->setGeometry(x, y, side + 4, side + 4);

    b.caption = new QLabel(caption, parent);
    b.caption->setObjectName(captionName);
    b.caption->setTextFormat(Qt::PlainText);
    b.caption->setAlignment(Qt::AlignCenter);
    b.caption->setFont(pictureCaptionFont());
    const QFontMetrics metrics(b.caption->font(), b.caption);
    const int width = std::max(side + 44, metrics.horizontalAdvance(caption) + 6);
    const int height = std::max(18, metrics.height() + 2);
    // With x = 100, side = 32 and a caption 76 wide this gives 100 + 18 - 38 = 80, so both centres
    // fall on 118.
    const int centred = x + (side + 4) / 2 - width / 2;
    // The parent needs its width before this call. A caption wider than the parent starts at 0 and
    // runs over on the right.
    const int left = std::max(0, std::min(centred, parent->width() - width));
    b.caption->setGeometry(left, y + side + 4, width, height);
    return b;
}

// Works in two passes: the widths are summed first, because the left end of the row is known only
// from the total.
void arrangeInRow(const QList<PictureButton>& row, int right, int pictureBottom) {
    constexpr int kGap = 16;
    QList<int> captionWidths;
    QList<int> widths;
    int total = 0;
    for (const PictureButton& b : row) {
        const QFontMetrics metrics(b.caption->font(), b.caption);
        // Measured afresh, since the label still has the wider minimum width that
        // addPictureButton() gave it.
        captionWidths << metrics.horizontalAdvance(b.caption->text()) + 6;
        widths << std::max(b.picture->width(), captionWidths.last());
        // The gap is counted before each button but the first: widths 36, 50 and 60 make 36 + 66 +
        // 76 = 178.
        total += widths.last() + (total > 0 ? kGap : 0);
    }
    // The total must not exceed right, or the first button starts left of the parent's edge.
    int x = right - total;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const PictureButton& b = row[i];
        const int centre = x + widths[i] / 2;
        b.picture->move(centre - b.picture->width() / 2, pictureBottom - b.picture->height());
        b.caption->setGeometry(centre - captionWidths[i] / 2, pictureBottom, captionWidths[i],
                               b.caption->height());
        x += widths[i] + kGap;
    }
}

QFont pictureCaptionFont() {
    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    return font;
}

void stretchStrips(QWidget* window) {
    // Call this once the window has its final size; a window without one of the strips is simply
    // left as it is there.
    if (auto* left = window->findChild<QWidget*>(QStringLiteral("Picture1")))
        left->resize(left->width(), window->height() - left->y());
    if (auto* banner = window->findChild<QWidget*>(QStringLiteral("Picture2")))
        banner->resize(window->width() - banner->x(), banner->height());
}

QWidget* addStrip(QWidget* parent, const QString& name, int left, int top, int width, int height) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(name);
    // A plain child widget does not paint its palette's window colour unless this is on.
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
    // Relative to the strip, which is 65 pixels wide, so the icon ends at 56 and stays inside.
    icon->setGeometry(8, 8, 48, 48);
}

void setSettingsWindowLook(QWidget* window, const QString& title, int widthTwips, int heightTwips) {
    window->setWindowTitle(title);
    // This replaces the whole set of flags, and Qt hides a visible window when they change, so it
    // belongs before show(). Qt::Window keeps a widget that has a parent a separate window.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window->resize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    window->setPalette(pal);
}

}  // namespace lumora
