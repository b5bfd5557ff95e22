/*
 * Builds a fixed-size picture window, centred on the primary screen when there is one, that closes
 * itself from its timer. Closing also deletes it, so it must be created with new, and its address
 * must not be used after that.
 */
#include "CoverWindow.h"

#include "Pictures.h"
#include "Timer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace lumora {

CoverWindow::CoverWindow(Clock& clock, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName(QStringLiteral("frmCover"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(picture(QStringLiteral("cover"), QSize(345, 207)));
    layout->addWidget(image);
    setFixedSize(345, 207);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    timer_ = new Timer(clock, 100, this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    connect(timer_, &Timer::timeout, this, &CoverWindow::tick);
    timer_->start();
}

void CoverWindow::tick() {
    if (ticks_ < 18) {
        ++ticks_;
        return;
    }
    // Stopped before close(), which sets off the deletion of the window and, with it, of this
    // child timer.
    timer_->stop();
    close();
}

}  // namespace lumora
