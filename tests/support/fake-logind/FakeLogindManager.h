#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>

// The part of logind's manager object that the power-off uses, answering as the test asked.
// Every call received is appended to a log file, one line per call, for the test to read.
class FakeLogindManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // How CanPowerOff replies: with the set text, with a number instead of a text, or never.
    enum class ReplyForm { Text, Number, None };

    struct Behaviour {
        QString canPowerOff = QStringLiteral("yes");
        ReplyForm replyForm = ReplyForm::Text;
        bool powerOffFails = false;
        int powerOffRefusals = 0;  // the first this many PowerOff calls fail, the later succeed
    };

    FakeLogindManager(const QString& logFile, const Behaviour& behaviour,
                      QObject* parent = nullptr);

public Q_SLOTS:
    QString CanPowerOff();
    void PowerOff(bool interactive);

private:
    void log(const QString& line) const;

    QString logFile_;
    Behaviour behaviour_;
    QList<QDBusMessage> unanswered_;  // kept so that no automatic reply goes out
};
