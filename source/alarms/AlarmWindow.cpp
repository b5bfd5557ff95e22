/*
 * Builds the frame that the power-alarm windows share and ends their life. The constructor places
 * the icons and the O K button from the fixed client size; derived constructors then add their
 * labels and timers through the helpers here. A derived load must call markLoaded(), because
 * unload() does nothing until then.
 */
#include "AlarmWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include "Pictures.h"
#include "Timer.h"

namespace lumora {

namespace {
const QColor kBackground(192, 192, 255);
}  // namespace

AlarmWindow::AlarmWindow(Clock& clock, QWidget* owner, const QString& name, QSize clientSize,
                         const QString& blinkIconName, const QString& staticIconName)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint),
      clock_(clock) {
    setObjectName(name);
    setFixedSize(clientSize);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kBackground);
    setPalette(p);
    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    setFont(font);

    blinkIcon_ = new QLabel(this);
    blinkIcon_->setObjectName(blinkIconName);
    blinkIcon_->setPixmap(picture(QStringLiteral("alarm"), QSize(32, 32)));
    blinkIcon_->setGeometry(8, 8, 32, 32);

    auto* staticIcon = new QLabel(this);
    staticIcon->setObjectName(staticIconName);
    staticIcon->setPixmap(picture(QStringLiteral("lumora"), QSize(48, 48)));
    staticIcon->setGeometry(width() - 56, height() - 56, 48, 48);

    okButton_ = new QToolButton(this);
    okButton_->setObjectName(QStringLiteral("Image5"));
    okButton_->setIcon(QIcon(picture(QStringLiteral("button-ok"))));
    okButton_->setIconSize(QSize(32, 32));
    okButton_->setAutoRaise(true);
    okButton_->setCursor(Qt::PointingHandCursor);
    okButton_->setGeometry(16, height() - 64, 36, 36);
    // The virtual call is made at click time, when the derived window is complete, so its own
    // okClicked() runs.
    connect(okButton_, &QToolButton::clicked, this, [this] { okClicked(); });

    auto* okCaption = new QLabel(QStringLiteral("O K"), this);
    okCaption->setObjectName(QStringLiteral("Label23"));
    okCaption->setTextFormat(Qt::PlainText);
    okCaption->setAlignment(Qt::AlignCenter);
    okCaption->setGeometry(8, height() - 26, 52, 18);

    blinkTimer_ = addTimer(QStringLiteral("Timer1"), kBlinkIntervalMs);
    // isHidden() reads the icon's own state, so the toggle goes on even while the whole window is
    // hidden; isVisible() would be false all that time.
    connect(blinkTimer_, &Timer::timeout, this,
            [this] { blinkIcon_->setVisible(blinkIcon_->isHidden()); });

    // Centred on the screen: these windows have no owner to centre over, or one in the tray.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QLabel* AlarmWindow::addTextLabel(const QString& name, int top) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont big(QStringLiteral("Arial"), 12);
    big.setBold(true);
    label->setFont(big);
    // The label starts at 48 to clear the blinking icon and ends 8 pixels before the right edge:
    // in a 333 wide window it is 277 wide and ends at 325.
    label->setGeometry(48, top, width() - 56, 48);
    return label;
}

Timer* AlarmWindow::addTimer(const QString& name, qint64 intervalMs) {
    auto* timer = new Timer(clock_, intervalMs, this);
    timer->setObjectName(name);
    // unload() stops the timers in this list, so a timer created without this helper would keep
    // ticking after the window closed.
    timers_ << timer;
    return timer;
}

void AlarmWindow::showAlarmText(QLabel* label, const QString& text) {
    // The title bar is not shown, but the title is what the desktop's window lists name.
    setWindowTitle(text);
    label->setText(text);
}

void AlarmWindow::showOnTop() {
    // Kept on top by its window flags; the offscreen test platform cannot raise.
    show();
}

void AlarmWindow::unload() {
    if (!loaded_) return;
    // Cleared first, so that a second unload() reached from hide() or onUnload() returns at once.
    loaded_ = false;
    for (Timer* timer : timers_) timer->stop();
    hide();
    onUnload();
    // Deletion waits for the event loop because countdown handlers call unload() and still use
    // members such as alarms_ afterwards.
    deleteLater();
}

}  // namespace lumora
