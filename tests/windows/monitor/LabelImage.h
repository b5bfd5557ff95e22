#pragma once

#include <QImage>
#include <QLabel>

namespace lumora::test {

// A label as it paints itself on an opaque screen (where text may be drawn with sub-pixel
// smoothing) of the given device pixel ratio, without the window's background drawn for it: a
// pixel the label leaves unpainted stays magenta.
inline QImage labelImage(QWidget& label, qreal ratio = 1) {
    QImage image(label.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    label.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// How a plain label with the font, colours and size of `like` shows `text`.
inline QImage plainLabelImage(const QWidget& like, const QString& text, qreal ratio = 1) {
    QLabel plain;
    plain.setAutoFillBackground(true);
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(like.font());
    plain.setPalette(like.palette());
    plain.setFixedSize(like.size());
    plain.setText(text);
    return labelImage(plain, ratio);
}

}  // namespace lumora::test
