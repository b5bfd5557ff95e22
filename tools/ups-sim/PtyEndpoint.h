#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace lumora::sim {

class CommandLog;
class UpsModel;

// The UPS's serial side: a pseudo-terminal whose slave end the monitor opens as its serial port.
// Commands end with a carriage return; each one is answered as the UPS model says.
class PtyEndpoint : public QObject {
    Q_OBJECT

public:
    PtyEndpoint(UpsModel& ups, CommandLog& log, QObject* parent = nullptr);
    ~PtyEndpoint() override;

    // Creates the pseudo-terminal in raw mode at 2400 baud 8N1.
    bool open(QString* error);
    QString slavePath() const { return slavePath_; }

private:
    void readAvailable();
    void handleCommand(const QByteArray& text);
    void send(const QByteArray& reply);

    UpsModel& ups_;
    CommandLog& log_;
    int master_ = -1;
    QString slavePath_;
    QSocketNotifier* notifier_ = nullptr;
    // While no one holds the slave end open, reads fail; look again a little later.
    QTimer retry_;
    QByteArray pending_;
};

}  // namespace lumora::sim
