#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;

namespace lumora {

class MessageBoxService;
struct SelfTestState;

// frmTestSpecialTime: asks for the minutes of a timed self-test. The box TextSelfTestTime always
// holds nothing or a number from 1 to 99 (fractions allowed): text that is not a number is
// emptied, a number above 99 becomes "99", one below 1 becomes "1" ("1." stays, so that "1.5" can
// be typed). "^" and "v" step it by one. O K on a number stores it as the minutes of the timed
// test (written as a plain number), sets the timed-test request and opens the timed-test window,
// which asks the UPS for whole minutes; the window frame and Escape close the prompt without
// starting anything.
class TimedTestPrompt : public QWidget {
    Q_OBJECT

public:
    static const QString kTimeErrorText;

    // openTimedTest: shows the shared self-test window, whose load starts the timed test.
    TimedTestPrompt(SelfTestState& state, MessageBoxService& messages,
                    std::function<void()> openTimedTest, QWidget* owner);
    ~TimedTestPrompt() override;

    QLineEdit* box() const { return TextSelfTestTime_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void stepUp();
    void stepDown();
    void boxChanged();
    void okClicked();
    void setBox(const QString& text);

    SelfTestState& state_;
    MessageBoxService& messages_;
    std::function<void()> openTimedTest_;
    QLineEdit* TextSelfTestTime_;
};

}  // namespace lumora
