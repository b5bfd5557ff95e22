#pragma once

#include <QPixmap>
#include <QString>

namespace lumora {

// The program's own pictures (state pictures, tool-bar images, cover), drawn from SVG.
QPixmap picture(const QString& name, QSize size = QSize());

}  // namespace lumora
