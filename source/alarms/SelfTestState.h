#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace lumora {

// The program-wide self-test state: what the start items ask for, the two countdowns that every
// open test window shows, and the serial cancel that every open test window watches. One object
// lives for the whole run; the test windows, the cancel items and the USB status poll share it.
struct SelfTestState {
    // The next test window runs the test until battery low (set by its menu item, cleared by the
    // start of the window it opens).
    bool TillLowTestRequested = false;
    // A timed test is requested or running (set by the minutes prompt, cleared at the end of the
    // timed countdown and by both cancel items).
    bool TimedTestActive = false;
    // The minutes of the timed test as the prompt held them; the start stores back the two digits
    // of the whole minutes it asked the UPS for ("2.5" becomes "03").
    QString SelfTestMinutes;
    // The ten-second countdown, whole seconds.
    int TestSecondsLeft = 0;
    // The timed countdown; minutes x 60 keeps a fraction (1.25 minutes give 75 seconds).
    double TimedTestSecondsLeft = 0;
    // The tool-bar cancel was given on the serial link.
    bool SelfTestCancelled = false;

    // The window that counts each countdown down. Only that window subtracts from it, so two test
    // windows open at once do not end a test at twice the speed; the others only show it and end
    // with it. A window that closes hands the countdown to the next window that ticks.
    QPointer<QObject> tenSecondCounter;
    QPointer<QObject> timedCounter;

    // The UPS reports no test running, or the test was cancelled: the countdowns end at their
    // next tick.
    void zeroCountdowns() {
        TestSecondsLeft = 0;
        TimedTestSecondsLeft = 0;
    }
};

}  // namespace lumora
