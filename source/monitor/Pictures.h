#pragma once

#include <QPixmap>
#include <QString>

namespace lumora {

// The program's own pictures (state pictures, tool-bar images, cover), drawn from SVG. size is
// the size on screen in device-independent pixels (the picture's own size when not given); the
// picture is drawn at ratio times as many pixels so that it stays sharp on a high-density screen.
// ratio 0: the highest device-pixel ratio of the screens.
QPixmap picture(const QString& name, QSize size = QSize(), qreal ratio = 0);

}  // namespace lumora
