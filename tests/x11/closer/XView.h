#pragma once

// A look at an X server from outside, for the closer's X11 tests and its benchmark: when the
// window manager and the applications are ready, which window has the keyboard, and keys typed
// as a user would type them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

// Xlib last: its macros clash with names in the Qt headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lumora::test {

// Polls until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs) return false;
        QThread::msleep(50);
    }
    return true;
}

// A look at the X server from outside, to know when the window manager and the applications are
// ready.
class XView {
public:
    explicit XView(const QByteArray& display) {
        dpy_ = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
        // A window can go away while it is being looked at; the look then finds nothing instead
        // of Xlib ending the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XView() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }

    void setCapsLock(bool on) {
        XkbLockModifiers(dpy_, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(dpy_, False);
    }
    bool capsLocked() {
        XkbStateRec state{};
        XkbGetState(dpy_, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    }

    bool windowManagerRunning() {
        const auto w = windows(DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK");
        if (w.isEmpty()) return false;
        const auto self = windows(Window(w[0]), "_NET_SUPPORTING_WM_CHECK");
        return !self.isEmpty() && self[0] == w[0];
    }
    // The window that has the keyboard, as the window manager says; 0 when none has.
    unsigned long activeWindow() {
        const auto active = windows(DefaultRootWindow(dpy_), "_NET_ACTIVE_WINDOW");
        return active.isEmpty() ? 0 : active[0];
    }
    QString activeTitle() {
        const unsigned long active = activeWindow();
        return active == 0 ? QString() : titleOf(Window(active));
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
    // Presses the key with the modifier held (NoSymbol: none).
    void key(KeySym sym, KeySym modifier = NoSymbol) {
        const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(dpy_, modifier);
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        if (mod) XTestFakeKeyEvent(dpy_, mod, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        if (mod) XTestFakeKeyEvent(dpy_, mod, False, CurrentTime);
        XSync(dpy_, False);
    }
    QStringList clientTitles() {
        QStringList titles;
        for (unsigned long w : windows(DefaultRootWindow(dpy_), "_NET_CLIENT_LIST")) {
            const QString title = titleOf(Window(w));
            if (!title.isNull()) titles.append(title);
        }
        return titles;
    }

    // The EWMH title (UTF-8) or the old one; null when the window has neither.
    QString titleOf(unsigned long window) {
        const Window w = Window(window);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        QString title;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(dpy_, "UTF8_STRING", False), &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (format == 8) title = QString::fromUtf8(reinterpret_cast<char*>(data), int(count));
            XFree(data);
        }
        if (!title.isNull()) return title;
        char* name = nullptr;
        if (XFetchName(dpy_, w, &name) && name) {
            title = QString::fromLatin1(name);
            XFree(name);
        }
        return title;
    }

private:
    QList<unsigned long> windows(Window w, const char* property) {
        QList<unsigned long> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XSync(dpy_, False);
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 4096, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32) {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                for (unsigned long i = 0; i < count; ++i) out.append(items[i]);
            }
            XFree(data);
        }
        return out;
    }
    Display* dpy_ = nullptr;
};

}  // namespace lumora::test
