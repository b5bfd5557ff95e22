#include "Pictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

static void initLumoraResources() { Q_INIT_RESOURCE(lumora); }

namespace lumora {

QPixmap picture(const QString& name, QSize size, qreal ratio) {
    static const bool loaded = (initLumoraResources(), true);
    Q_UNUSED(loaded);
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    if (!renderer.isValid()) return QPixmap();
    if (!size.isValid()) size = renderer.defaultSize();
    if (ratio <= 0) ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Drawn from the SVG at the screen's own pixels, never a small picture scaled up.
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace lumora
