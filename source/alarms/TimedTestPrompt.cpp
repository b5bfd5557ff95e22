#include "TimedTestPrompt.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <cmath>
#include <optional>

#include "MessageBoxService.h"
#include "Pictures.h"
#include "SelfTestState.h"
#include "TextForms.h"

namespace lumora {

namespace {

const QString kProgramTitle = QStringLiteral("Lumora");
constexpr double kMostMinutes = 99;
constexpr double kFewestMinutes = 1;

// The prompt was laid out in twips: 15 make one pixel.
int px(int twips) {
    return twips / 15;
}

QLabel* addLabel(QWidget* window, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, window);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    label->setFont(font);
    label->move(px(x), px(y));
    label->adjustSize();
    return label;
}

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
    setFixedSize(px(5010), px(2535));

    addLabel(this, "Label1", QStringLiteral("UPS Selftest"), 360, 600);
    TextSelfTestTime_ = new QLineEdit(this);
    TextSelfTestTime_->setObjectName(QStringLiteral("TextSelfTestTime"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    TextSelfTestTime_->setFont(font);
    TextSelfTestTime_->setStyleSheet(QStringLiteral("color: blue;"));
    TextSelfTestTime_->setGeometry(px(1900), px(540), px(900), px(420));
    TextSelfTestTime_->setText(QStringLiteral("1"));

    auto* up = new QPushButton(QStringLiteral("^"), this);
    up->setObjectName(QStringLiteral("Command7"));
    up->setGeometry(px(2820), px(540), px(300), px(210));
    auto* down = new QPushButton(QStringLiteral("v"), this);
    down->setObjectName(QStringLiteral("Command8"));
    down->setGeometry(px(2820), px(750), px(300), px(210));
    addLabel(this, "Label2", QStringLiteral("Minitues"), 3240, 600);
    auto* ok = new QToolButton(this);
    ok->setObjectName(QStringLiteral("Image5"));
    ok->setIcon(QIcon(picture(QStringLiteral("button-ok"))));
    ok->setIconSize(QSize(32, 32));
    ok->setAutoRaise(true);
    ok->setCursor(Qt::PointingHandCursor);
    ok->setGeometry(px(2160), px(1440), 36, 36);
    addLabel(this, "Label23", QStringLiteral("O K"), 2235, 1990)->setFont(QFont("Arial", 9));

    connect(up, &QPushButton::clicked, this, &TimedTestPrompt::stepUp);
    connect(down, &QPushButton::clicked, this, &TimedTestPrompt::stepDown);
    connect(TextSelfTestTime_, &QLineEdit::textChanged, this, &TimedTestPrompt::boxChanged);
    connect(ok, &QToolButton::clicked, this, &TimedTestPrompt::okClicked);

    if (owner) move(owner->frameGeometry().center() - rect().center());
    state_.SelfTestMinutes = TextSelfTestTime_->text();
}

TimedTestPrompt::~TimedTestPrompt() = default;

void TimedTestPrompt::keyPressEvent(QKeyEvent* event) {
    // Escape is the prompt's cancel, as its close box is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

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
    else if (*value < kFewestMinutes)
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
    // The minutes go into the UPS command as a plain number: a box text such as " 42 " or "1e1"
    // reads as a number, but the UPS would not read "T 42 " or "T1e1".
    state_.SelfTestMinutes = shortestDecimalText(value);
    state_.TimedTestActive = true;
    // The prompt goes as it closes, possibly while the test's start still runs (its wait lets
    // the deletion happen): the call must not live in it.
    const std::function<void()> openTimedTest = openTimedTest_;
    close();
    if (openTimedTest) openTimedTest();
}

}  // namespace lumora
