#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace lumora {

// A window of another program, as the window system names it; 0 is no window.
using WindowId = quint64;

// What the closer needs of the desktop's window system. The real one talks to the X server
// through the window manager's published lists; tests use a fake that plays applications.
class WindowSystem {
public:
    virtual ~WindowSystem();

    // Iconifies every application window, so that each comes back only when the closer brings it.
    virtual void minimizeAll() = 0;
    // The application windows the window manager manages, bottom of the stack first. Desktops,
    // panels and dialogs that belong to another listed window are left out: a dialog is handled
    // with its main window.
    virtual QList<WindowId> clientWindows() = 0;
    // Asks the window manager to bring the window to the front and give it the keyboard. A
    // window that takes no focus may come forward without it, or not at all.
    virtual void activate(WindowId window) = 0;
    // The window that has the keyboard, or 0 when none has. No window in front says nothing
    // about the windows still open.
    virtual WindowId activeWindow() = 0;
    // True for a window of the monitor, which started the closer and is never closed by it.
    virtual bool belongsToMonitor(WindowId window) = 0;
    // The window's title as the user sees it; empty when it has none.
    virtual QString title(WindowId window) = 0;
    // False once the window has been destroyed.
    virtual bool exists(WindowId window) = 0;
    // Asks the window to close the way its program can answer (and save). False when the window
    // does not take such a request; it is then left alone, never killed.
    virtual bool requestClose(WindowId window) = 0;
    // True when prompt is a dialog of owner: transient for it, or a dialog window of the same
    // program. Keys go only to such a window.
    virtual bool isPromptOf(WindowId prompt, WindowId owner) = 0;
    // The dialogs of owner that are open now, the one on top first.
    virtual QList<WindowId> dialogsOf(WindowId owner) = 0;
    // Presses and releases Enter in the window that has the keyboard.
    virtual void pressEnter() = 0;
    // Presses and releases Escape in the window that has the keyboard.
    virtual void pressEscape() = 0;
    // Presses the program's own save command, Ctrl+S, in the window that has the keyboard.
    virtual void pressSave() = 0;
    // Types the text, every character as itself, whatever the keyboard's layout and locks.
    virtual void typeText(const QString& text) = 0;
    // The application has had time to read what was typed: keys lent to characters that the
    // keyboard does not carry may be given back.
    virtual void releaseTypingKeys() {}
    // Reads what the window system has told since the last call (windows mapped, gone, given
    // the keyboard); true when anything came. A wait asks its condition again after that.
    virtual bool pollChanges() { return false; }
};

}  // namespace lumora
