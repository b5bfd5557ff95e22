#pragma once

#include "Clock.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <utility>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QToolButton;

namespace lumora {

class ClockLabel;
class CoverWindow;
class LiveStatusPanel;
class SystemTrayNotice;
class Timer;
struct MonitorContext;

// The main window "Lumora": menus, the two tool-bar strips, the live panels, the clock and the
// tray icon. It starts minimised and hidden; the close box only hides it. The program ends only
// through the exit items (or SIGTERM, which takes the same road).
class MainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit MainForm(MonitorContext& context);
    ~MainForm() override;

    // The start-up load steps, up to and including the start of the UPS link.
    void load();

    // The exit items: File menu / tool bar, and the tray menu.
    enum class ExitPath { FileMenu, TrayMenu };
    void exitProgram(ExitPath path);
    // The X display went away and the display layer is ending the process: the exit items' road
    // without its last step on the display (the tray icon), and "Program End" is written.
    void endOnLostDisplay();
    // The window is unloaded by other means (the session ends while the event loop runs down).
    void formUnload();
    // A second start asked for the window.
    void restoreWindow();

    // Whether the desktop has a system tray; asks Qt unless set. Tests set it before load().
    void setTrayCheck(std::function<bool()> check) { trayCheck_ = std::move(check); }
    // The text of the box that start-up shows when there is no tray.
    static QString noTrayText();

    QAction* action(const QString& name) const;
    QToolButton* image(const QString& name) const;
    // The window's child of that name and type (a menu, a timer), or nullptr. Found once and held
    // while it lives: the links set the same menus and pictures on every status reply.
    template <class T>
    T* child(const QString& name) const {
        QPointer<QObject>& held = held_[{name, &T::staticMetaObject}];
        if (T* found = qobject_cast<T*>(held.data())) return found;
        T* found = findChild<T*>(name);
        held = found;
        return found;
    }
    LiveStatusPanel* panel() const { return panel_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QMenu* trayMenu() const { return trayMenu_; }
    Timer* clockTimer() const { return dateTimer_; }
    // After a start without a tray: the grace time, after which the window shows itself when no
    // tray has come.
    Timer* trayWatch() const { return trayWatch_; }
    // Tells of a tray that comes up after a start without one.
    SystemTrayNotice* trayNotice() const { return trayNotice_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildToolBars(QWidget* central);
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut = {});
    QToolButton* addImage(QWidget* strip, const QString& name, const QString& caption);
    void connectWindowItems();
    // Shows the date, weekday and time, and aims the next tick just after the next second begins.
    void tickClock();
    Clock::WallFields showTime();
    void fitClockLabels();
    // The clock ticks only while the window is shown, and shows the time at once when it is shown
    // again: a monitor that sits in the tray all day wakes for nothing nobody sees.
    void followVisibility();
    void showAbout();
    // Starts the desktop opener on the help page; what cannot be opened is named to the user.
    void openHelp();
    void helpNotOpened(const QString& page, const QString& text, const QString& why = {});
    void showStartingDisplay();
    // The window as large as its contents, but never larger than the screen it is on (with the
    // window manager's frame); on a smaller screen its contents scroll.
    void fitToScreen();
    // Moves the window, frame and all, into the screen: centred on it, or only as far as needed.
    void placeOnScreen(bool centred);
    QMargins frameRoom() const;
    bool trayAvailable() const;
    void startWithoutTray();
    void trayGraceOver();
    // Adds the tray icon once a tray is there.
    void lookForTray();
    void endProgram(ExitPath path, bool displayAlive);

    MonitorContext& ctx_;
    LiveStatusPanel* panel_ = nullptr;
    QWidget* contents_ = nullptr;  // everything between the menu bar and the status line
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    ClockLabel* lblDate_ = nullptr;
    ClockLabel* lblSunday_ = nullptr;
    ClockLabel* lblTime_ = nullptr;
    Timer* dateTimer_ = nullptr;
    QDate shownDate_;  // the day the date and weekday labels show
    Timer* trayWatch_ = nullptr;
    SystemTrayNotice* trayNotice_ = nullptr;
    std::function<bool()> trayCheck_;
    bool ended_ = false;
    mutable QHash<std::pair<QString, const QMetaObject*>, QPointer<QObject>> held_;
};

}  // namespace lumora
