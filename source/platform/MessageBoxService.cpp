#include "MessageBoxService.h"

#include "Diagnostics.h"

namespace lumora {

QMessageBox::StandardButton WidgetMessageBoxService::show(QWidget* parent, QMessageBox::Icon icon,
                                                          const QString& title, const QString& text,
                                                          QMessageBox::StandardButtons buttons) {
    // Boxes also go to the journal: nobody may be at the screen to read them, and a box that
    // reports a failure is what a bug report needs.
    if (icon == QMessageBox::Critical || icon == QMessageBox::Warning)
        qCWarning(lcApp).noquote() << "message box:" << text;
    else
        qCInfo(lcApp).noquote() << "message box:" << text;
    // A box that only informs does not wait for its OK: the monitor must keep polling, alarming
    // and shutting down while nobody is at the screen to click it.
    if (buttons == QMessageBox::Ok) {
        auto* box = new QMessageBox(icon, title, text, buttons, parent);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return QMessageBox::Ok;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton RecordingMessageBoxService::show(QWidget*, QMessageBox::Icon icon,
                                                             const QString& title,
                                                             const QString& text,
                                                             QMessageBox::StandardButtons buttons) {
    shown_.append({icon, title, text});
    if (!answers_.isEmpty()) return answers_.takeFirst();
    if (buttons & QMessageBox::Ok) return QMessageBox::Ok;
    if (buttons & QMessageBox::Yes) return QMessageBox::Yes;
    return QMessageBox::NoButton;
}

QStringList RecordingMessageBoxService::texts() const {
    QStringList out;
    for (const Shown& s : shown_) out << s.text;
    return out;
}

}  // namespace lumora
