#pragma once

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
    // Brings the next application window to the front, each one in turn.
    virtual void activateNext() = 0;
    // The window in front, or 0 when none is.
    virtual WindowId activeWindow() = 0;
    // True for no window, the root, the desktop and the panels: there is nothing left to close.
    virtual bool isDesktopOrPanel(WindowId window) = 0;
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
    // Presses and releases Enter in the window that has the keyboard.
    virtual void pressEnter() = 0;
    // Types the text, every character as itself.
    virtual void typeText(const QString& text) = 0;
};

}  // namespace lumora
