#pragma once

// A look at an X server from outside, for the tests and benchmarks that run on a real one: which
// windows the window manager manages and of which kind, which one has the keyboard, their titles,
// and keys typed as a user types them (through XTest).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Xlib last: its macros (Bool, Status, None, ...) clash with names in the Qt headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lumora::test {

class XView {
public:
    // The display's name, or empty for $DISPLAY.
    explicit XView(const QByteArray& display)
        : dpy_(XOpenDisplay(display.isEmpty() ? nullptr : display.constData())) {
        // A window can go away while it is being looked at; the look then finds nothing instead
        // of Xlib ending the test process (and leaving the programs it started running).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XView() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;

    bool ok() const { return dpy_ != nullptr; }

    // A window manager that follows EWMH is running once its check window points at itself.
    bool windowManagerRunning() const {
        const auto w = ids(DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (w.isEmpty()) return false;
        const auto self = ids(w[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return !self.isEmpty() && self[0] == w[0];
    }

    // The windows the window manager manages.
    QList<Window> clients() const {
        return ids(DefaultRootWindow(dpy_), "_NET_CLIENT_LIST", XA_WINDOW);
    }
    // The titles of the managed windows that have one.
    QStringList clientTitles() const {
        QStringList titles;
        for (Window w : clients()) {
            const QString title = titleOf(w);
            if (!title.isNull()) titles.append(title);
        }
        return titles;
    }
    // The managed windows of a kind ("_NET_WM_WINDOW_TYPE_NORMAL", "..._DIALOG") that carry the
    // title.
    QList<Window> find(const QString& title, const char* type) const {
        QList<Window> out;
        const Atom wanted = XInternAtom(dpy_, type, False);
        for (Window w : clients())
            if (ids(w, "_NET_WM_WINDOW_TYPE", XA_ATOM).value(0) == wanted && titleOf(w) == title)
                out << w;
        return out;
    }
    int count(const QString& title, const char* type) const {
        return int(find(title, type).size());
    }
    // Mapped, with every ancestor mapped too.
    bool viewable(Window w) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(dpy_, w, &attributes) && attributes.map_state == IsViewable;
    }

    // The window that has the keyboard, as the window manager says; 0 when none has.
    Window activeWindow() const {
        return ids(DefaultRootWindow(dpy_), "_NET_ACTIVE_WINDOW", XA_WINDOW).value(0, 0);
    }
    QString activeTitle() const {
        const Window active = activeWindow();
        return active == 0 ? QString() : titleOf(active);
    }
    // The EWMH title (UTF-8) or the old one; null when the window has neither.
    QString titleOf(Window w) const {
        const Property name = read(w, "_NET_WM_NAME", XInternAtom(dpy_, "UTF8_STRING", False));
        if (name.format == 8) return QString::fromUtf8(name.data);
        QString title;
        char* old = nullptr;
        if (XFetchName(dpy_, w, &old) && old) {
            title = QString::fromLatin1(old);
            XFree(old);
        }
        return title;
    }

    // Gives the window the keyboard without asking the window manager.
    void focus(Window w) {
        XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }
    // Presses and releases the key with the modifier held (NoSymbol: none).
    void key(KeySym sym, KeySym modifier = NoSymbol) {
        const KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(dpy_, modifier);
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        if (held) XTestFakeKeyEvent(dpy_, held, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        if (held) XTestFakeKeyEvent(dpy_, held, False, CurrentTime);
        XSync(dpy_, False);
    }
    // Types the text into the window that has the keyboard, as a user at a US keyboard would
    // (letters, digits, blanks, a few signs and Return for a line break).
    void type(const QByteArray& text) {
        for (const char c : text) {
            const KeySym sym = c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
            const bool shift = (c >= 'A' && c <= 'Z') || QByteArray("!?:").contains(c);
            key(sym, shift ? XK_Shift_L : NoSymbol);
        }
    }

    void setCapsLock(bool on) {
        XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(dpy_, False);
    }
    bool capsLocked() const {
        XkbStateRec state{};
        XkbGetState(dpy_, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }

private:
    // A property as the server holds it; format 0 when the window lacks it, has it of another
    // type, or is gone.
    struct Property {
        int format = 0;
        unsigned long items = 0;
        QByteArray data;  // items of the format; those of 32 bits come as longs
    };
    Property read(Window w, const char* name, Atom type) const {
        Property out;
        Atom actual = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 4096, False, type,
                               &actual, &out.format, &out.items, &after, &data) != Success)
            return {};
        if (!data) return {};
        const int size = out.format == 32 ? int(sizeof(long)) : out.format / 8;
        out.data = QByteArray(reinterpret_cast<const char*>(data), int(out.items) * size);
        XFree(data);
        return out;
    }
    // A property that lists windows or atoms.
    QList<unsigned long> ids(Window w, const char* name, Atom type) const {
        const Property p = read(w, name, type);
        QList<unsigned long> out;
        if (p.format != 32) return out;
        const auto* items = reinterpret_cast<const unsigned long*>(p.data.constData());
        for (unsigned long i = 0; i < p.items; ++i) out << items[i];
        return out;
    }

    Display* dpy_ = nullptr;
};

}  // namespace lumora::test
