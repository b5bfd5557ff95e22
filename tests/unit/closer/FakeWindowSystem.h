#pragma once

#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "Clock.h"
#include "Timer.h"
#include "WindowSystem.h"

namespace lumora::test {

// A desktop played in process: applications whose windows answer a close request, a save prompt
// and a Save As dialog the way real programs do, and that record every key they receive. A
// program answers at once, or after its reaction time on the test's clock.
class FakeWindowSystem : public WindowSystem {
public:
    enum class App {
        ClosesAtOnce,     // gone as soon as it is asked
        SavesOnEnter,     // asks whether to save; Enter saves its known file and it closes
        SaveAs,           // asks whether to save, then shows its Save As dialog for a typed path
        Refuses,          // stays open and does nothing
        NoDelete,         // does not take a close request at all
        HandsFocusAway,   // on a close request, puts another program's window in front
        PromptHandsAway,  // asks to save; Enter puts another program's window in front
        // Asks to save with Cancel as the prompt's default button, as KDE editors do: Enter
        // keeps the window open. Its save command (Ctrl+S) opens its Save As, which saves and
        // leaves the window open; asked again, it closes at once.
        CancelIsDefault
    };
    enum class Kind { Normal, Desktop, Dock };

    struct Window {
        WindowId id = 0;
        QString title;
        App app = App::Refuses;
        Kind kind = Kind::Normal;
        WindowId owner = 0;  // a dialog's main window
        int program = 0;
        bool alive = true;
        bool takesFocus = true;  // false: comes forward without the keyboard, as xeyes does
        QString keys;            // every key it received, Enter as "\n"
        QString knownFile;       // where SavesOnEnter saves
        QString saveExtension;   // what a Save As dialog adds to the typed name
        bool saveFails = false;  // the Save As dialog goes, the document stays unsaved
        int enterSwallowed = 0;  // Enters its Save As takes without saving, keeping the path
        bool saved = false;      // CancelIsDefault: its document has been saved
        int closeRequests = 0;
        qint64 reactionMs = 0;  // how long the program takes to show a dialog or to close
        qint64 saveMs = 0;      // how long after the Save As Enter its file arrives, the window
                                // gone at once
        // A dialog: while it is open its main window takes no close request (a modal dialog
        // holds the program); Escape or its own close request cancel it, as far as they do.
        bool modal = false;
        bool escapeCancels = true;
        bool closeCancels = true;
    };

    explicit FakeWindowSystem(Clock& clock) : clock_(clock) {}

    WindowId add(const QString& title, App app, Kind kind = Kind::Normal) {
        Window w;
        w.id = nextId_++;
        w.title = title;
        w.app = app;
        w.kind = kind;
        w.program = int(w.id);
        windows_[w.id] = w;
        order_.append(w.id);
        return w.id;
    }
    Window& window(WindowId id) { return windows_[id]; }
    // A dialog the user opened and left up (an Open dialog, say), in front of its window.
    WindowId leaveDialogOpen(WindowId owner, const QString& title) {
        const WindowId id = dialog(owner, title);
        windows_[id].modal = true;
        return id;
    }
    void setActive(WindowId id) { active_ = id; }
    // Where HandsFocusAway and PromptHandsAway send the focus (a terminal, say).
    void setBystander(WindowId id) { bystander_ = id; }

    QStringList log;  // "<ms> <event>", in the order things happened

    void minimizeAll() override {
        note(QStringLiteral("minimize all"));
        active_ = 0;
    }
    QList<WindowId> clientWindows() override {
        QList<WindowId> out;
        for (WindowId id : order_) {
            const Window& w = windows_[id];
            if (w.alive && w.owner == 0 && w.kind == Kind::Normal) out.append(id);
        }
        return out;
    }
    void activate(WindowId id) override {
        note(QStringLiteral("activate %1").arg(id));
        if (!exists(id) || !windows_[id].takesFocus) return;
        active_ = id;
        // A window with an open dialog comes forward with its dialog in front.
        for (WindowId d : order_) {
            if (windows_[d].alive && windows_[d].owner == id) active_ = d;
        }
    }
    WindowId activeWindow() override { return active_; }
    bool belongsToMonitor(WindowId id) override {
        return monitorProgram_ != 0 && windows_.value(id).program == monitorProgram_;
    }
    // Makes the windows of this program the monitor's.
    void setMonitorProgram(int program) { monitorProgram_ = program; }
    QString title(WindowId id) override { return windows_.value(id).title; }
    bool exists(WindowId id) override { return windows_.contains(id) && windows_[id].alive; }
    bool requestClose(WindowId id) override {
        Window& w = windows_[id];
        if (w.owner != 0) {
            note(QStringLiteral("close %1").arg(id));
            ++w.closeRequests;
            if (w.closeCancels) gone(id);
            return true;
        }
        if (w.app == App::NoDelete) return false;
        ++w.closeRequests;
        note(QStringLiteral("close %1").arg(id));
        // A modal dialog keeps the program from reacting to its main window.
        for (WindowId d : order_) {
            if (windows_[d].alive && windows_[d].owner == id && windows_[d].modal) return true;
        }
        switch (w.app) {
            case App::ClosesAtOnce:
                later(w, [this, id] { gone(id); });
                break;
            case App::CancelIsDefault:
                if (w.saved) {
                    later(w, [this, id] { gone(id); });
                    break;
                }
                [[fallthrough]];
            case App::SavesOnEnter:
            case App::SaveAs:
            case App::PromptHandsAway:
                later(w, [this, id] { dialog(id, QStringLiteral("Save changes?")); });
                break;
            case App::HandsFocusAway:
                active_ = bystander_;
                break;
            default:
                break;
        }
        return true;
    }
    bool isPromptOf(WindowId prompt, WindowId owner) override {
        if (!exists(prompt) || prompt == owner) return false;
        return windows_[prompt].owner == owner ||
               windows_[prompt].program == windows_[owner].program;
    }
    QList<WindowId> dialogsOf(WindowId owner) override {
        QList<WindowId> out;
        for (WindowId d : order_) {
            if (windows_[d].alive && windows_[d].owner == owner) out.prepend(d);
        }
        return out;
    }
    void pressEscape() override {
        note(QStringLiteral("escape %1").arg(active_));
        if (!windows_.contains(active_)) return;
        Window& w = windows_[active_];
        w.keys += QStringLiteral("<esc>");
        if (w.owner != 0 && w.escapeCancels) {
            const WindowId owner = w.owner;
            gone(w.id);
            active_ = owner;
        }
    }
    void pressEnter() override {
        note(QStringLiteral("enter %1").arg(active_));
        if (!windows_.contains(active_)) return;
        Window& w = windows_[active_];
        w.keys += u'\n';
        if (w.owner == 0) return;
        Window& main = windows_[w.owner];
        const WindowId mainId = main.id;
        if (w.title == QStringLiteral("Save changes?")) {
            gone(w.id);
            active_ = mainId;
            if (main.app == App::SavesOnEnter) {
                later(main, [this, mainId] {
                    touch(windows_[mainId].knownFile);
                    gone(mainId);
                });
            } else if (main.app == App::SaveAs) {
                later(main, [this, mainId] {
                    const WindowId d = dialog(mainId, QStringLiteral("Save As"));
                    windows_[d].enterSwallowed = windows_[mainId].enterSwallowed;
                });
            } else if (main.app == App::PromptHandsAway) {
                active_ = bystander_;
            }
        } else if (w.title == QStringLiteral("Save As")) {
            if (w.enterSwallowed > 0) {
                --w.enterSwallowed;
                w.keys.chop(1);
                return;
            }
            gone(w.id);
            active_ = mainId;
            if (main.saveFails) return;
            const QString path = w.keys.chopped(1) + main.saveExtension;
            if (main.app == App::CancelIsDefault) {
                later(main, [this, mainId, path] {
                    touch(path);
                    windows_[mainId].saved = true;
                });
                return;
            }
            if (main.saveMs > 0) {
                // A slow writer: the window goes, its file arrives afterwards.
                gone(mainId);
                after(main.saveMs, [path] { touch(path); });
                return;
            }
            later(main, [this, mainId, path] {
                touch(path);
                gone(mainId);
            });
        }
    }
    void pressSave() override {
        note(QStringLiteral("save %1").arg(active_));
        if (!windows_.contains(active_)) return;
        Window& w = windows_[active_];
        w.keys += QStringLiteral("<save>");
        if (w.owner == 0 && w.app == App::CancelIsDefault && !w.saved) {
            const WindowId id = w.id;
            later(w, [this, id] {
                const WindowId d = dialog(id, QStringLiteral("Save As"));
                windows_[d].enterSwallowed = windows_[id].enterSwallowed;
            });
        }
    }
    void typeText(const QString& text) override {
        note(QStringLiteral("type %1 %2").arg(active_).arg(text));
        if (windows_.contains(active_)) windows_[active_].keys += text;
    }
    void releaseTypingKeys() override { note(QStringLiteral("release keys")); }

private:
    void note(const QString& event) {
        log.append(QStringLiteral("%1 %2").arg(clock_.now()).arg(event));
    }
    void gone(WindowId id) {
        windows_[id].alive = false;
        if (active_ == id) active_ = 0;
    }
    WindowId dialog(WindowId owner, const QString& title) {
        const WindowId id = add(title, App::Refuses);
        windows_[id].owner = owner;
        windows_[id].program = windows_[owner].program;
        active_ = id;
        return id;
    }
    // What the program does in answer, after its reaction time.
    void later(const Window& w, std::function<void()> effect) { after(w.reactionMs, std::move(effect)); }
    void after(qint64 ms, std::function<void()> effect) {
        if (ms <= 0) return effect();
        auto* t = new Timer(clock_, ms, &timers_);
        QObject::connect(t, &Timer::timeout, t, [t, effect] {
            t->stop();
            t->deleteLater();
            effect();
        });
        t->start();
    }
    static void touch(const QString& path) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write("saved");
    }

    Clock& clock_;
    QObject timers_;
    QMap<WindowId, Window> windows_;
    QList<WindowId> order_;
    WindowId active_ = 0;
    int monitorProgram_ = 0;
    WindowId bystander_ = 0;
    WindowId nextId_ = 10;
};

}  // namespace lumora::test
