#include "Pictures.h"

#include <QPainter>
#include <QSvgRenderer>

static void initLumoraResources() { Q_INIT_RESOURCE(lumora); }

namespace lumora {

QPixmap picture(const QString& name, QSize size) {
    static const bool loaded = (initLumoraResources(), true);
    Q_UNUSED(loaded);
    QSvgRenderer renderer(QStringLiteral(":/pictures/%1.svg").arg(name));
    if (!renderer.isValid()) return QPixmap();
    if (!size.isValid()) size = renderer.defaultSize();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace lumora
