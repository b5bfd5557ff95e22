#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace lumora {

// The device that a COM entry of the port list stands for ([Mscomm] ComDevice1..4), picked from
// the serial devices present. The stable /dev/serial/by-id names come first and stand in for the
// kernel names they point to, which change with the order the adapters are plugged in.
class SerialDevicePicker : public QWidget {
    Q_OBJECT

public:
    SerialDevicePicker(const QString& settingsFile, QWidget* parent = nullptr);

    // Shows the device of COM entry comPort (1..4); 0 (USB, or no entry chosen) shows none.
    void showEntry(int comPort);
    // Writes the device of every entry whose device the user changed. True when the device of
    // comPort changed, so its port has to be opened again.
    bool save(int comPort);

    // Wide enough for the whole name of every device offered or chosen, and at least for the long
    // stable name of a common USB serial adapter; tall enough for a note of a few lines.
    QSize sizeHint() const override;

    // Where the devices are looked for (/dev and /sys by default); lists them again.
    void setFolders(const QString& devFolder, const QString& sysFolder);
    // The devices offered, stable names first, then ttyUSB, ttyACM and ttyS.
    static QStringList presentDevices(const QString& devFolder, const QString& sysFolder);

private:
    QString storedDevice(int comPort) const;
    void refill();
    void takeChoice();
    void explain();

    QString settingsFile_;
    QString devFolder_ = QStringLiteral("/dev");
    QString sysFolder_ = QStringLiteral("/sys");
    QLabel* caption_ = nullptr;
    QComboBox* list_ = nullptr;
    QLabel* note_ = nullptr;
    int entry_ = 0;
    QMap<int, QString> chosen_;  // the device shown for each entry, changed or not
};

}  // namespace lumora
