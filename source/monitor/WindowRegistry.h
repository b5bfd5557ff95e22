#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace lumora {

// Knows how to make each of the program's windows by name ("frmEventRecord") and keeps the one
// shared instance of each class that the tray menu and start-up show. Windows reach each other
// through here instead of through globals.
class WindowRegistry {
public:
    using Factory = std::function<QWidget*(QWidget* owner)>;

    void registerWindow(const QString& name, Factory factory);
    bool has(const QString& name) const { return factories_.contains(name); }

    // A new instance owned by owner, shown modeless (menu bar and tool bar).
    QWidget* openNew(const QString& name, QWidget* owner);
    // The shared instance, created on first use, shown modeless without owner (tray menu).
    QWidget* showShared(const QString& name);
    // The shared instance if it is open; never creates one.
    QWidget* sharedIfOpen(const QString& name) const;

    // Every open window of that name (shared or owned instances).
    QList<QWidget*> openWindows(const QString& name) const;

private:
    QHash<QString, Factory> factories_;
    QHash<QString, QPointer<QWidget>> shared_;
    mutable QList<QPointer<QWidget>> all_;
};

}  // namespace lumora
