#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace lumora {

class Clock;
class Timer;

// The look and the lifetime every power-alarm window shares: borderless, no task-bar button,
// kept on top, a lilac background, an alarm icon that blinks every 500 ms (Timer1), a static
// icon at the bottom right and the "O K" picture button (Image5 with Label23 under it).
//
// A window is "loaded" from its load until it is closed; closing stops its timers, hides it and
// lets Qt delete it later. Closing a window that is not loaded does nothing.
class AlarmWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBlinkIntervalMs = 500;

    bool isLoaded() const { return loaded_; }
    // Stops every timer, hides the window and has it deleted; nothing when it is not loaded.
    void unload();

    QToolButton* okButton() const { return okButton_; }
    Timer* blinkTimer() const { return blinkTimer_; }

protected:
    // blinkIconName and staticIconName are the objectNames of the two icons.
    AlarmWindow(Clock& clock, QWidget* owner, const QString& name, QSize clientSize,
                const QString& blinkIconName, const QString& staticIconName);

    // A text label in the window's message font; INI texts are always shown as plain text.
    QLabel* addTextLabel(const QString& name, int top);
    // A timer of this window, named as the window knows it.
    Timer* addTimer(const QString& name, qint64 intervalMs);
    // Sets the window title and a label to a text of the settings file.
    void showAlarmText(QLabel* label, const QString& text);
    void markLoaded() { loaded_ = true; }
    void showOnTop();

    virtual void okClicked() = 0;
    // The window's own steps when it closes, after its timers have stopped.
    virtual void onUnload() {}

    Clock& clock_;

private:
    QLabel* blinkIcon_ = nullptr;
    QToolButton* okButton_ = nullptr;
    Timer* blinkTimer_ = nullptr;
    QList<Timer*> timers_;
    bool loaded_ = false;
};

}  // namespace lumora
