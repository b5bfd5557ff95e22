#pragma once

#include <QEvent>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace lumora::test {

// A widget's name in a paint count: its object name, or its class name when it has none.
inline QString paintName(const QObject* o) {
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                     : o->objectName();
}

// Counts, by name, how often a window and the widgets it holds when the count starts are painted:
// what a window redraws is what it costs on the screen.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget& window) {
        window.installEventFilter(this);
        for (QWidget* w : window.findChildren<QWidget*>()) w->installEventFilter(this);
    }

    QMap<QString, int> painted;

    // "name xN, ..." for a failure message.
    std::string listed() const {
        QStringList out;
        for (auto it = painted.begin(); it != painted.end(); ++it)
            out << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        return out.join(QStringLiteral(", ")).toStdString();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++painted[paintName(watched)];
        return false;
    }
};

}  // namespace lumora::test
