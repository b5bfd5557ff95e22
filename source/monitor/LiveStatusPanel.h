#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace lumora {

class Meter;

// The live panels of the main window: six meter panels, the state pictures and the identity and
// rating panel. Controls carry the names the rest of the program knows them by; the links fill
// them in.
class LiveStatusPanel : public QWidget {
    Q_OBJECT

public:
    explicit LiveStatusPanel(QWidget* parent = nullptr);

    struct MeterPanel {
        QWidget* frame = nullptr;
        Meter* bar = nullptr;
        QLabel* value = nullptr;
        QList<QLabel*> ticks;
    };
    MeterPanel input, output, load, battery, temperature, frequency;
    QWidget* stateFrame = nullptr;  // Frame7
    QLabel* naPicture = nullptr;    // NApic: stands where the temperature panel would
    QLabel* lastStatusLine = nullptr;  // Text1, hidden

    // The state picture or label with that name; nullptr when there is none. Found once and held
    // while it lives: every status reply sets some twenty of them.
    QLabel* pictureNamed(const QString& name) const;
    QLabel* labelNamed(const QString& name) const { return pictureNamed(name); }

    // Shows exactly one picture of the slot that holds `name` (the others of the slot are hidden).
    void showInSlot(const QString& name);

private:
    mutable QHash<QString, QPointer<QLabel>> held_;

    MeterPanel makePanel(const QString& frameName, const QString& title, const QString& barName,
                         double minimum, double maximum, const QString& valueName,
                         const QString& caption, const QStringList& tickNames,
                         const QStringList& tickCaptions);
};

}  // namespace lumora
