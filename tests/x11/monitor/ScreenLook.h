#pragma once

#include <QByteArray>
#include <QList>

// Xlib last: its macros (Bool, Status, ...) clash with names in the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumora::test {

// A connection of the test's own to an X server, to see the monitor's windows on it whether or
// not a window manager runs there. Close it before the server ends: Xlib ends a process whose
// display goes away.
class ScreenLook {
public:
    explicit ScreenLook(const QByteArray& display) : dpy_(XOpenDisplay(display.constData())) {}
    ~ScreenLook() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    ScreenLook(const ScreenLook&) = delete;
    ScreenLook& operator=(const ScreenLook&) = delete;

    bool ok() const { return dpy_ != nullptr; }
    // A tray owns the tray selection of the first screen.
    bool trayRuns() const {
        return XGetSelectionOwner(dpy_, XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False)) != 0;
    }
    // The widths of the monitor's windows on the screen: mapped windows called "Lumora", at any
    // depth (a window manager's frame or a tray holds them). The main window is more than 600
    // pixels wide, its boxes and the cover window less, the tray icon a few dozen.
    QList<int> shownWidths() const {
        QList<int> widths;
        collect(DefaultRootWindow(dpy_), widths);
        return widths;
    }
    // The monitor's icon is in a tray: a mapped window of its, icon-sized.
    bool trayIconShown() const {
        for (int width : shownWidths())
            if (width < 64) return true;
        return false;
    }

private:
    void collect(Window w, QList<int>& widths) const {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, w, &root, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable) {
                if (title(children[i]) == "Lumora") widths << a.width;
                collect(children[i], widths);
            }
        }
        if (children) XFree(children);
    }

    // The EWMH title (the tray icon's old one is empty), else the old one.
    QByteArray title(Window w) const {
        const QByteArray utf8 = text(w, XInternAtom(dpy_, "_NET_WM_NAME", False));
        return utf8.isEmpty() ? text(w, XA_WM_NAME) : utf8;
    }
    QByteArray text(Window w, Atom property) const {
        XTextProperty value{};
        QByteArray out;
        if (XGetTextProperty(dpy_, w, &value, property) && value.value)
            out = QByteArray(reinterpret_cast<const char*>(value.value), int(value.nitems));
        if (value.value) XFree(value.value);
        return out;
    }

    Display* dpy_;
};

}  // namespace lumora::test
