#include "TimedTestPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <cmath>
#include <optional>

#include "CountdownWindowLook.h"
#include "MessageBoxService.h"
#include "SelfTestState.h"
#include "TextForms.h"

namespace lumora {

namespace Look = CountdownWindowLook;

namespace {

const QString kProgramTitle = QStringLiteral("Lumora");
constexpr double kMostMinutes = 99;
constexpr double kFewestMinutes = 1;

// The value of a text that reads as a number (blanks around it allowed), or nothing.
std::optional<double> numberIn(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

const QString TimedTestPrompt::kTimeErrorText = QStringLiteral("the time is setting error!");

TimedTestPrompt::TimedTestPrompt(SelfTestState& state, MessageBoxService& messages,
                                 std::function<void()> openTimedTest, QWidget* owner)
    : QWidget(owner), state_(state), messages_(messages), openTimedTest_(std::move(openTimedTest)) {
    setObjectName(QStringLiteral("frmTestSpecialTime"));
    setAttribute(Qt::WA_DeleteOnClose);
    // A caption and a close box, no maximise box, on top of the other windows.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Special Time Selftest"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(palette);
    setFixedSize(Look::px(5010), Look::px(2535));

    Look::addLabel(this, "Label1", QStringLiteral("UPS Selftest"), 360, 600,
                   QStringLiteral("Arial"), 11.25);
    TextSelfTestTime_ = new QLineEdit(this);
    TextSelfTestTime_->setObjectName(QStringLiteral("TextSelfTestTime"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    TextSelfTestTime_->setFont(font);
    TextSelfTestTime_->setStyleSheet(QStringLiteral("color: blue;"));
    TextSelfTestTime_->setGeometry(Look::px(1900), Look::px(540), Look::px(900), Look::px(420));
    TextSelfTestTime_->setText(QStringLiteral("1"));

    auto* up = new QPushButton(QStringLiteral("^"), this);
    up->setObjectName(QStringLiteral("Command7"));
    up->setGeometry(Look::px(2820), Look::px(540), Look::px(300), Look::px(210));
    auto* down = new QPushButton(QStringLiteral("v"), this);
    down->setObjectName(QStringLiteral("Command8"));
    down->setGeometry(Look::px(2820), Look::px(750), Look::px(300), Look::px(210));
    Look::addLabel(this, "Label2", QStringLiteral("Minitues"), 3240, 600, QStringLiteral("Arial"),
                   11.25);
    QToolButton* ok =
        Look::addPictureButton(this, "Image5", Look::informationIcon(), 2160, 1440, 32);
    Look::addLabel(this, "Label23", QStringLiteral("O K"), 2235, 1950, QStringLiteral("Arial"), 9);

    connect(up, &QPushButton::clicked, this, &TimedTestPrompt::stepUp);
    connect(down, &QPushButton::clicked, this, &TimedTestPrompt::stepDown);
    connect(TextSelfTestTime_, &QLineEdit::textChanged, this, &TimedTestPrompt::boxChanged);
    connect(ok, &QToolButton::clicked, this, &TimedTestPrompt::okClicked);

    Look::centre(this);
    state_.SelfTestMinutes = TextSelfTestTime_->text();
}

TimedTestPrompt::~TimedTestPrompt() = default;

void TimedTestPrompt::setBox(const QString& text) {
    if (TextSelfTestTime_->text() != text) TextSelfTestTime_->setText(text);
}

void TimedTestPrompt::stepUp() {
    // An empty box counts as 0.
    setBox(shortestDecimalText(numericValue(TextSelfTestTime_->text()) + 1));
}

void TimedTestPrompt::stepDown() {
    setBox(shortestDecimalText(numericValue(TextSelfTestTime_->text()) - 1));
    if (numericValue(TextSelfTestTime_->text()) < kFewestMinutes) setBox(QStringLiteral("1"));
}

void TimedTestPrompt::boxChanged() {
    const QString text = TextSelfTestTime_->text();
    if (text.isEmpty()) return;
    const std::optional<double> value = numberIn(text);
    if (!value)
        setBox(QString());
    else if (*value > kMostMinutes)
        setBox(QStringLiteral("99"));
    else if (*value <= kFewestMinutes)
        setBox(QStringLiteral("1"));
}

void TimedTestPrompt::okClicked() {
    const QString text = TextSelfTestTime_->text();
    if (text.isEmpty()) {
        TextSelfTestTime_->setFocus();
        return;
    }
    const double value = numericValue(text);
    if (value < 0 || value > kMostMinutes) {
        messages_.show(this, QMessageBox::Warning, kProgramTitle, kTimeErrorText, QMessageBox::Ok);
        TextSelfTestTime_->setFocus();
        return;
    }
    state_.SelfTestMinutes = text;
    state_.TimedTestActive = true;
    close();
    if (openTimedTest_) openTimedTest_();
}

}  // namespace lumora
