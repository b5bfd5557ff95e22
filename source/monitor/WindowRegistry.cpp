/*
 * Creates windows through factories registered by name and tracks them with QPointer. Windows
 * delete themselves on close, which turns their tracked pointers null, so nothing has to be
 * unregistered.
 */
#include "WindowRegistry.h"

namespace lumora {

void WindowRegistry::registerWindow(const QString& name, Factory factory) {
    factories_.insert(name, std::move(factory));
}

QWidget* WindowRegistry::openNew(const QString& name, QWidget* owner) {
    const auto it = factories_.constFind(name);
    if (it == factories_.constEnd()) return nullptr;
    QWidget* w = (*it)(owner);
    if (!w) return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    all_.append(w);
    w->show();
    return w;
}

QWidget* WindowRegistry::showShared(const QString& name) {
    QPointer<QWidget>& slot = shared_[name];
    // An empty slot means the window was never made or has been closed; either way a new one is
    // built.
    if (!slot) {
        const auto it = factories_.constFind(name);
        if (it == factories_.constEnd()) return nullptr;
        QWidget* w = (*it)(nullptr);
        if (!w) return nullptr;
        w->setAttribute(Qt::WA_DeleteOnClose);
        slot = w;
        all_.append(w);
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

QWidget* WindowRegistry::sharedIfOpen(const QString& name) const {
    const auto it = shared_.constFind(name);
    return it == shared_.constEnd() ? nullptr : it->data();
}

QList<QWidget*> WindowRegistry::openWindows(const QString& name) const {
    QList<QWidget*> out;
    // Dropping the deleted windows first makes every pointer in the loop below valid. Windows
    // match by objectName, so a factory must set it to the registered name.
    all_.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
    for (const QPointer<QWidget>& p : all_)
        if (p->objectName() == name) out.append(p.data());
    return out;
}

}  // namespace lumora
