#pragma once

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <memory>

#include "ControlCenter.h"
#include "FakeSerialPort.h"
#include "FakeUsbDevice.h"
#include "MonitorFixture.h"
#include "SelfTestWindow.h"
#include "ShutdownRoad.h"
#include "SystemShutDownWindow.h"
#include "Timer.h"

namespace lumora::test {

// The main window with the control-center items wired to a shutdown road, the in-process USB
// UPS and a scripted serial port, all on the virtual clock.
class ControlCenterHarness : public MonitorHarness {
public:
    ControlCenterHarness() { serialPort.open(1); }
    ~ControlCenterHarness() { road_.reset(); }

    ControlCenter& center() {
        if (!center_) {
            road_ = std::make_unique<ShutdownRoad>(context);
            center_ = installControlCenter(form(), context, *road_, &usb, &serialPort);
        }
        return *center_;
    }
    ShutdownRoad& road() {
        center();
        return *road_;
    }
    void useLink(LinkMode link) { state.usbMode = link; }

    QAction* item(const char* name) {
        center();
        return form().action(QString::fromLatin1(name));
    }
    QToolButton* image(const char* name) {
        center();
        return form().image(QString::fromLatin1(name));
    }
    // Clicks a menu item or a tool-bar image by name (a disabled one does nothing).
    void click(const char* name) {
        if (QAction* a = item(name))
            a->trigger();
        else
            image(name)->click();
    }
    bool enabled(const char* name) {
        if (QAction* a = item(name)) return a->isEnabled();
        return image(name)->isEnabled();
    }

    // Windows of that name that are still loaded.
    template <class W>
    QList<W*> loaded(const char* name) {
        QList<W*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name))
                if (auto* window = qobject_cast<W*>(w); window && !window->isUnloaded())
                    out << window;
        return out;
    }
    QList<SelfTestWindow*> testWindows() { return loaded<SelfTestWindow>("frmTestWindows"); }
    // The newest manual-shutdown window while it is loaded.
    SystemShutDownWindow* shutdownWindow() {
        SystemShutDownWindow* w = center().shutdownWindow();
        return w && !w->isUnloaded() ? w : nullptr;
    }
    // Unloaded, or already deleted.
    template <class W>
    static bool closed(const QPointer<W>& window) {
        return !window || window->isUnloaded();
    }
    static QString labelOf(QWidget* window, const char* name) {
        return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static Timer* timerOf(QWidget* window, const char* name) {
        return window->findChild<Timer*>(QString::fromLatin1(name));
    }
    // The text of a label after every tick of a window's timer, also of the tick that closes the
    // window (which is deleted soon after).
    static std::shared_ptr<QStringList> watchLabel(QWidget* window, const char* timer,
                                                   const char* label) {
        auto seen = std::make_shared<QStringList>();
        QLabel* l = window->findChild<QLabel*>(QString::fromLatin1(label));
        QObject::connect(timerOf(window, timer), &Timer::timeout, l,
                         [seen, l] { seen->append(l->text()); });
        return seen;
    }
    // Clicks a start item and returns the test window it opened (null if none).
    SelfTestWindow* openedBy(const char* name) {
        const QList<SelfTestWindow*> before = testWindows();
        click(name);
        for (SelfTestWindow* w : testWindows())
            if (!before.contains(w)) return w;
        return nullptr;
    }
    // The first column (Status) of every history row.
    QStringList historyStatuses() const {
        QStringList out;
        for (const QString& row : historyRows()) out << row.section(u'|', 0, 0);
        return out;
    }
    // The self-test commands that reached the UPS, in the form of the link they went over:
    // "CmdOutput 4", "Cmdtest T05", "serial T\r".
    QStringList commandsSent() const {
        QStringList out;
        for (const QString& c : usb.calls)
            if (c.startsWith("CmdOutput") || c.startsWith("Cmdtest"))
                out << c.section(u' ', 0, 1).remove(u'"');
        for (const QByteArray& w : serialPort.written())
            out << "serial " + QString::fromLatin1(w).replace(u'\r', QStringLiteral("\\r"));
        return out;
    }

    FakeUsbDevice usb{clock};
    FakeSerialPort serialPort{clock};

private:
    std::unique_ptr<ShutdownRoad> road_;
    ControlCenter* center_ = nullptr;
};

class ControlCenterFixture : public ::testing::Test, public ControlCenterHarness {};

}  // namespace lumora::test
