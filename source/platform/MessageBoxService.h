#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace lumora {

// Every message box of the program goes through here, so tests can answer them and read what
// was shown without a modal loop.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons) = 0;

    QMessageBox::StandardButton information(QWidget* parent, const QString& title,
                                            const QString& text) {
        return show(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
    }
};

// The real boxes: modal, plain text (UPS and INI text is never taken as markup).
class WidgetMessageBoxService : public MessageBoxService {
public:
    QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text,
                                     QMessageBox::StandardButtons buttons) override;
};

// For tests: records every box and answers with the queued answers (then the default button).
class RecordingMessageBoxService : public MessageBoxService {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text,
                                     QMessageBox::StandardButtons buttons) override;
    void setNextAnswer(QMessageBox::StandardButton answer) { answers_.append(answer); }
    const QList<Shown>& shown() const { return shown_; }
    QStringList texts() const;

private:
    QList<Shown> shown_;
    QList<QMessageBox::StandardButton> answers_;
};

}  // namespace lumora
