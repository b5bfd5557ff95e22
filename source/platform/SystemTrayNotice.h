#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace lumora {

// Tells when a system tray comes up on the X display: a tray announces itself to every client by a
// MANAGER message on the root window once it owns the tray selection of the screen. Waiting for
// that message costs nothing; asking the X server whether a tray is there costs a round trip, and
// asked every second it would wake the program every second for a tray that may never come.
// Without an X display (offscreen) it never tells.
class SystemTrayNotice : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit SystemTrayNotice(QObject* parent = nullptr);
    ~SystemTrayNotice() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // A tray took the screen's tray selection.
    void trayAnnounced();

private:
    quint32 manager_ = 0;    // the MANAGER atom
    quint32 selection_ = 0;  // the atom of the screen's tray selection, _NET_SYSTEM_TRAY_S<n>
};

}  // namespace lumora
