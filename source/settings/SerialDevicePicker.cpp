/*
 * Offers the serial devices found on the machine and lets the user tie one to each of four COM
 * entries. showEntry() switches between entries, and each edit of the list goes through
 * takeChoice() into chosen_, which holds the choices of all visited entries until save() writes
 * those that differ from the settings file. The list is also changed by the code itself, and then
 * its signals are blocked so that such a change is not taken for the user's choice. The note under
 * the list is therefore refreshed by hand after a switch.
 */
#include "SerialDevicePicker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <algorithm>

#include "IniFile.h"
#include "QtSerialPort.h"

namespace lumora {

namespace {

// ttyS2 before ttyS10.
bool naturalLess(const QString& a, const QString& b) {
    // Cuts a name before its trailing digits: "ttyS10" gives ("ttyS", 10) and "ttyS2" gives
    // ("ttyS", 2), so the pairs compare by number where plain text would put 10 first. A name
    // without trailing digits gets 0.
    const auto split = [](const QString& name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit()) --digits;
        return std::make_pair(name.left(digits), name.mid(digits).toLongLong());
    };
    return split(a) < split(b);
}

// A ttyS device is a real port unless the kernel says its UART type is unknown (0): most PCs have
// 4 to 32 of them whether or not there is a port behind.
bool realUart(const QString& sysFolder, const QString& name) {
    QFile type(QDir(sysFolder).filePath(QStringLiteral("class/tty/%1/type").arg(name)));
    // Without a readable type file nothing speaks against the port, so it is offered.
    if (!type.open(QIODevice::ReadOnly)) return true;
    // Trimmed because the kernel ends the value with a line break.
    return type.readAll().trimmed() != "0";
}

// The stable name of a common USB serial adapter, among the longest a UPS cable gets.
const QString kLongDeviceName = QStringLiteral(
    "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");

}  // namespace

// Stable links are collected first, along with the devices they lead to, so that the later scan
// can leave out a kernel name already offered under its link.
QStringList SerialDevicePicker::presentDevices(const QString& devFolder, const QString& sysFolder) {
    const QDir dev(devFolder);
    QStringList out;
    QSet<QString> covered;  // kernel devices that have a stable name
    const QDir byId(dev.filePath(QStringLiteral("serial/by-id")));
    // QDir::System is what lets device nodes through; they are not regular files, so QDir::Files
    // alone would miss them.
    QStringList stable = byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    std::sort(stable.begin(), stable.end());
    for (const QString& name : stable) {
        const QString link = byId.filePath(name);
        out << link;
        // Stores the link's target, for instance /dev/ttyUSB0, since that is what the scan below
        // can compare with.
        covered << QFileInfo(link).canonicalFilePath();
    }
    // The order of the patterns is the order of the groups in the result; sorting happens only
    // within a group.
    for (const char* pattern : {"ttyUSB*", "ttyACM*", "ttyS*"}) {
        QStringList names = dev.entryList({QString::fromLatin1(pattern)},
                                          QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        std::sort(names.begin(), names.end(), naturalLess);
        for (const QString& name : names) {
            const QString path = dev.filePath(name);
            if (covered.contains(QFileInfo(path).canonicalFilePath())) continue;
            // The type is looked up for ttyS names alone; USB adapters are listed as soon as their
            // node exists.
            if (name.startsWith(QLatin1String("ttyS")) && !realUart(sysFolder, name)) continue;
            out << path;
        }
    }
    return out;
}

SerialDevicePicker::SerialDevicePicker(const QString& settingsFile, QWidget* parent)
    : QWidget(parent), settingsFile_(settingsFile) {
    setObjectName(QStringLiteral("DevicePicker"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("LblDevice"));
    caption_->setTextFormat(Qt::PlainText);
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("ComboDevice"));
    // Any path can be typed in, also of a device that is not plugged in now.
    list_->setEditable(true);
    // Otherwise pressing Enter would add the typed path to the list of devices found.
    list_->setInsertPolicy(QComboBox::NoInsert);
    // Lets the layout squeeze the list down to about eight characters instead of the longest path;
    // sizeHint() asks for the full width separately.
    list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list_->setMinimumContentsLength(8);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("LblDeviceNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    layout->addWidget(caption_);
    layout->addWidget(list_);
    layout->addWidget(note_, 1);
    // Fires for a picked device and for each typed character alike, so chosen_ and the note follow
    // the text as it changes.
    connect(list_, &QComboBox::currentTextChanged, this, [this] {
        takeChoice();
        explain();
    });
    refill();
    // Starts disabled and blank until a COM entry is shown.
    showEntry(0);
}

QSize SerialDevicePicker::sizeHint() const {
    const QFontMetrics metrics(list_->font(), list_);
    QStringList names{kLongDeviceName};
    for (int i = 0; i < list_->count(); ++i) names << list_->itemText(i);
    // Entries not visited yet are measured by their stored device, so switching to one of them
    // does not need more room.
    for (int k = 1; k <= 4; ++k) names << chosen_.value(k, storedDevice(k));
    int text = 0;
    for (const QString& name : names) text = std::max(text, metrics.horizontalAdvance(name));
    QStyleOptionComboBox option;
    option.initFrom(list_);
    option.editable = true;
    option.frame = true;
    // The line edit keeps two pixels free at each end of its text.
    const int box = list_->style()
                        ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                           QSize(text + 4, list_->sizeHint().height()), list_)
                        .width();
    const QFontMetrics captionMetrics(caption_->font(), caption_);
    // One caption stands for all four, which differ only in the digit.
    const int width =
        std::max(box, captionMetrics.horizontalAdvance(QStringLiteral("COM4 is the device")));
    const int spacing = layout()->spacing();
    const int height = caption_->sizeHint().height() + spacing + list_->sizeHint().height() +
                       spacing + 4 * QFontMetrics(note_->font(), note_).lineSpacing();
    return {width, height};
}

// Asks for the settings file's view of the entry and ignores choices that are not saved yet.
QString SerialDevicePicker::storedDevice(int comPort) const {
    return QtSerialPort::devicePath(settingsFile_, comPort).path;
}

void SerialDevicePicker::setFolders(const QString& devFolder, const QString& sysFolder) {
    devFolder_ = devFolder;
    sysFolder_ = sysFolder;
    refill();
}

void SerialDevicePicker::refill() {
    const QString shown = list_->currentText();
    // Clearing and refilling an editable list changes its text, and unblocked signals would record
    // the first device found as the entry's choice.
    const QSignalBlocker quiet(list_);
    list_->clear();
    list_->addItems(presentDevices(devFolder_, sysFolder_));
    // The earlier text comes back even when its device is no longer in the list.
    list_->setCurrentText(shown);
    // The popup shows whole paths, however narrow the list itself is.
    list_->view()->setMinimumWidth(list_->view()->sizeHintForColumn(0) + 24);
}

void SerialDevicePicker::showEntry(int comPort) {
    // Numbers outside 1 to 4 are treated as 0, which disables the picker and makes takeChoice() do
    // nothing.
    entry_ = comPort >= 1 && comPort <= 4 ? comPort : 0;
    setEnabled(entry_ != 0);
    caption_->setText(entry_ ? QStringLiteral("COM%1 is the device").arg(entry_)
                             : QStringLiteral("Device"));
    {
        const QSignalBlocker quiet(list_);
        // The stored device is fetched on the first visit only; coming back to an entry shows the
        // unsaved choice made before.
        if (entry_ && !chosen_.contains(entry_)) chosen_[entry_] = storedDevice(entry_);
        list_->setCurrentText(entry_ ? chosen_.value(entry_) : QString());
    }
    explain();
}

void SerialDevicePicker::takeChoice() {
    if (entry_) chosen_[entry_] = list_->currentText().trimmed();
}

void SerialDevicePicker::explain() {
    const QString device = entry_ ? list_->currentText().trimmed() : QString();
    QString note;
    if (!device.isEmpty()) {
        // A missing device is reported first, so permission advice is sought only for a path that
        // exists. An empty text leaves the note empty.
        if (!QFileInfo::exists(device))
            note = QStringLiteral("%1 is not there now.").arg(device);
        else
            note = QtSerialPort::permissionAdvice(device);
    }
    note_->setText(note);
}

bool SerialDevicePicker::save(int comPort) {
    // Makes sure the text now in the list is counted for the current entry.
    takeChoice();
    bool changed = false;
    for (auto it = chosen_.cbegin(); it != chosen_.cend(); ++it) {
        // A blank text is skipped, so clearing the box keeps the stored device and does not erase
        // it.
        if (it.value().isEmpty() || it.value() == storedDevice(it.key())) continue;
        WriteIni(settingsFile_, QStringLiteral("Mscomm"),
                 QStringLiteral("ComDevice%1").arg(it.key()), it.value());
        // Other entries are written but not reported: with comPort 2 and changes in entries 1 and
        // 3, both are saved and the result is false.
        if (it.key() == comPort) changed = true;
    }
    return changed;
}

}  // namespace lumora
