#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include "ProcessRig.h"
#include "TempFolder.h"

// Xlib last: its macros (Bool, Status, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lumora::test {

// The windows the window manager manages, by title and kind, on the X server of the tests.
class ManagedWindows {
public:
    explicit ManagedWindows(const QByteArray& display) : dpy_(XOpenDisplay(display.constData())) {
        // A window can go away while it is being looked at; the look then finds nothing instead
        // of Xlib ending the test process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~ManagedWindows() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    ManagedWindows(const ManagedWindows&) = delete;
    ManagedWindows& operator=(const ManagedWindows&) = delete;

    bool ok() const { return dpy_ != nullptr; }
    Display* display() const { return dpy_; }

    // The managed windows of a kind ("_NET_WM_WINDOW_TYPE_NORMAL", "..._DIALOG") that carry the
    // title.
    QList<Window> find(const QString& title, const char* type) const {
        QList<Window> out;
        const Atom wanted = XInternAtom(dpy_, type, False);
        for (Window w : property<Window>(DefaultRootWindow(dpy_), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const QList<Atom> types = property<Atom>(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
            if (types.value(0) == wanted && name(w) == title) out << w;
        }
        return out;
    }
    int count(const QString& title, const char* type) const {
        return int(find(title, type).size());
    }
    bool viewable(Window w) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(dpy_, w, &attributes) && attributes.map_state == IsViewable;
    }

private:
    template <typename T>
    QList<T> property(Window w, const char* name, Atom type) const {
        QList<T> out;
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, name, False), 0, 1024, False, type,
                               &actual, &format, &items, &after, &data) == Success &&
            data && format == 32) {
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < items; ++i) out << T(values[i]);
        }
        if (data) XFree(data);
        return out;
    }
    QString name(Window w) const {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QString out;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, "_NET_WM_NAME", False), 0, 256, False,
                               XInternAtom(dpy_, "UTF8_STRING", False), &actual, &format, &items,
                               &after, &data) == Success &&
            data && format == 8)
            out = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
        if (data) XFree(data);
        return out;
    }

    Display* dpy_;
};

// A session on the X server of the tests (DISPLAY): a runtime folder of its own, no system bus
// (nothing can reach the machine's logind), openbox as the window manager and no system tray.
// The processes a test starts in processes_ are ended after it.
class X11SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.remove("QT_QPA_PLATFORM");
        env_.insert("XDG_RUNTIME_DIR", runtime_.path());
        env_.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + runtime_.file("no-bus"));
    }
    void TearDown() override {
        for (QProcess* p : {&monitor_, &windowManager_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10'000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    // openbox runs its start-up command once it manages windows.
    void startWindowManager() {
        const QString ready = runtime_.file("wm.ready");
        windowManager_.setProcessEnvironment(env_);
        windowManager_.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
        ASSERT_TRUE(windowManager_.waitForStarted(10'000));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }, 15'000));
    }

    TempFolder runtime_, folder_;
    QProcessEnvironment env_;
    QProcess windowManager_, monitor_;
};

}  // namespace lumora::test
