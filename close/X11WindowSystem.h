#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "WindowSystem.h"

typedef struct _XDisplay Display;
struct _XkbDesc;

namespace lumora {

// The window system of an X11 desktop with a window manager that publishes its lists (EWMH):
// the client list in stacking order, the active window and window types. Windows are asked to
// close with WM_DELETE_WINDOW only, so that their programs can save; no window is ever killed.
// The closer listens to the root window's properties, so that a wait ends as soon as the manager
// lists a new window, drops a gone one or gives another the keyboard.
// Keys are synthesised with XTest, each character looked up in the group the keyboard is in, with
// its locks off; a character the keyboard does not carry is typed on a spare key lent to it.
//
// Without a connection every call answers "nothing there", so the closer finishes at once.
class X11WindowSystem : public WindowSystem {
public:
    X11WindowSystem() = default;
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    // Opens the display named by DISPLAY and checks for a window manager that publishes the
    // lists the closer needs and for the XTest extension. False with a reason otherwise.
    bool connect(QString* error);
    bool isConnected() const { return display_ != nullptr; }
    // The socket of the connection, for noticing a lost server while the closer waits; -1 when
    // not connected.
    int connectionSocket() const;
    // Reads what the server sent; a lost connection ends in the handler set below. True when
    // anything came: the window manager's lists or the window in front have changed.
    bool pollChanges() override;
    // Called when the connection to the server is lost; it must not return.
    static void setConnectionLostHandler(void (*handler)());
    // The monitor's executable: a window whose process runs it is the monitor's.
    void setMonitorProgram(const QString& executable);

    void minimizeAll() override;
    QList<WindowId> clientWindows() override;
    void activate(WindowId window) override;
    WindowId activeWindow() override;
    bool belongsToMonitor(WindowId window) override;
    QString title(WindowId window) override;
    bool exists(WindowId window) override;
    bool requestClose(WindowId window) override;
    bool isPromptOf(WindowId prompt, WindowId owner) override;
    QList<WindowId> dialogsOf(WindowId owner) override;
    void pressEnter() override;
    void pressEscape() override;
    void pressSave() override;
    void typeText(const QString& text) override;
    void releaseTypingKeys() override;

private:
    QList<WindowId> managed();
    bool isDesktopOrPanelType(WindowId window);
    WindowId transientFor(WindowId window);
    // A key that types the symbol: its code, whether Shift goes with it and the keyboard group
    // it is typed in (-1: any); code 0 when none.
    struct Stroke {
        int code = 0;
        bool shift = false;
        int group = -1;
    };
    Stroke strokeFor(unsigned long keysym, _XkbDesc* xkb, int group);
    // Types the symbols one after the other, each with Control held when control is set.
    void typeKeysyms(const QList<unsigned long>& keysyms, bool control = false);

    QString monitorProgram_;  // canonical path; empty when there is none
    QString hostName_;
    QHash<unsigned long, int> lent_;  // key symbol -> the spare key lent to it
    Display* display_ = nullptr;
    WindowId root_ = 0;
};

}  // namespace lumora
