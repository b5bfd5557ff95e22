// The monitor under a window manager without a system tray (openbox alone), on a real X server:
// after the grace time for a tray its main window is on the screen with the note beside it.

#include <QFile>
#include <QProcess>
#include <memory>

#include <gtest/gtest.h>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

// Xlib last: its macros (Bool, Status, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lumora::test {
namespace {

// The windows the window manager manages, by title and kind.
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
    bool ok() const { return dpy_ != nullptr; }

    // How many managed windows of a kind ("_NET_WM_WINDOW_TYPE_NORMAL", "..._DIALOG") carry
    // the title.
    int count(const QString& title, const char* type) const {
        int n = 0;
        const Atom wanted = XInternAtom(dpy_, type, False);
        for (Window w : property<Window>(DefaultRootWindow(dpy_), "_NET_CLIENT_LIST", XA_WINDOW)) {
            const QList<Atom> types = property<Atom>(w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
            if (types.value(0) == wanted && name(w) == title) ++n;
        }
        return n;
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

class NoTrayX11Test : public ::testing::Test {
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

    TempFolder runtime_, folder_;
    QProcessEnvironment env_;
    QProcess windowManager_, monitor_;
};

TEST_F(NoTrayX11Test, TheWindowAndTheNoteComeWhenNoTrayDoes) {
    // openbox runs its start-up command once it manages windows.
    const QString ready = folder_.file("wm.ready");
    windowManager_.setProcessEnvironment(env_);
    windowManager_.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
    ASSERT_TRUE(windowManager_.waitForStarted(10'000));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }, 15'000));

    ASSERT_TRUE(installPrograms(folder_.path(), {"Lumora"}));
    // No UPS: a port path where nothing is. Its failure box is the one dialog of the start.
    WriteIni(folder_.ini(), "Mscomm", "ComboPort", "1");
    WriteIni(folder_.ini(), "Mscomm", "ComDevice1", folder_.file("no-port"));
    monitor_.setProcessEnvironment(env_);
    monitor_.setProcessChannelMode(QProcess::ForwardedChannels);
    monitor_.start(folder_.file("Lumora"), {});
    ASSERT_TRUE(monitor_.waitForStarted(10'000));
    ASSERT_TRUE(waitFor([&] { return eventTexts(folder_.path()).contains("Program Start"); }));

    ManagedWindows x(qgetenv("DISPLAY"));
    ASSERT_TRUE(x.ok());
    const char* normal = "_NET_WM_WINDOW_TYPE_NORMAL";
    const char* dialog = "_NET_WM_WINDOW_TYPE_DIALOG";
    ASSERT_TRUE(waitFor([&] { return x.count("Lumora", dialog) == 1; }, 5000));
    EXPECT_EQ(x.count("Lumora", normal), 0);  // the grace time for a tray

    EXPECT_TRUE(waitFor([&] { return x.count("Lumora", normal) == 1; }, 20'000));
    EXPECT_TRUE(waitFor([&] { return x.count("Lumora", dialog) == 2; }, 5000));
    EXPECT_EQ(monitor_.state(), QProcess::Running);
}

}  // namespace
}  // namespace lumora::test
