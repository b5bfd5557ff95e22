#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "PictureButton.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace lumora {

class SerialDevicePicker;
class SerialPort;
struct MonitorContext;

// The UPS settings window "UPS  Setting Configure": the port and the stored line settings, the
// history recording switch and interval, and the alarm and shutdown timings, on four pages. The
// recording box takes effect at once; "O K" checks the timings, writes everything, moves the
// monitor's serial port when another COM port was chosen and closes; "Default" writes the default
// timings at once.
class UpsSettingsWindow : public QWidget {
    Q_OBJECT

public:
    // A numeric field with its "+" and "-" buttons: the bound the "+" button keeps, and what
    // "O K" names when it refuses the field's value.
    struct NumberField {
        QLineEdit* box = nullptr;
        const char* key = nullptr;
        double upper = 0;
        const char* label = nullptr;
        const char* unit = nullptr;
        QWidget* page = nullptr;
    };

    // port: the serial port of the monitor's serial link; nullptr when this program has none.
    UpsSettingsWindow(MonitorContext& context, SerialPort* port, QWidget* parent = nullptr);

private:
    void buildCommunicationPage(QWidget* page);
    void buildRecordPage(QWidget* page);
    void buildTimePages(QWidget* timePage, QWidget* specialPage);
    // How a numeric field is laid out and named.
    struct FieldSpec {
        const char* label;
        const char* box;
        const char* unit;
        const char* plus;
        const char* minus;
        const char* key;
        double upper;
        const char* initial;
    };
    NumberField addNumberField(QWidget* page, int row, const FieldSpec& entry);
    void load();
    void showPage(int page);
    void recordingClicked(bool ticked);
    void applyPortRule();
    void step(const NumberField& field, int delta);
    void filter(QLineEdit* box);
    bool checkTimes();
    bool refuse(const NumberField& field);
    void save();
    bool movePortIfChosen(bool deviceChanged);
    void writeDefaults();
    QString ini(const char* section, const char* key) const;
    void write(const char* section, const char* key, const QString& value) const;

    MonitorContext& ctx_;
    SerialPort* port_;
    QList<QWidget*> pages_;
    int captionColumn_ = 230;  // the width of the field captions on every page
    PictureButton default_;
    QComboBox* comboPort_ = nullptr;
    SerialDevicePicker* devicePicker_ = nullptr;
    QList<QComboBox*> lineLists_;  // rate, parity, data bits, stop bits
    QComboBox* combo1_ = nullptr;
    QCheckBox* check1_ = nullptr;
    NumberField interval_;
    // In the order their keys are written: CutAC, ShutTime, ShutAlarmTime, BatteryTime,
    // BatteryEndTime.
    QList<NumberField> alarmTimes_;
};

}  // namespace lumora
