#include "UpsSettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "ComboPort.h"
#include "IniFile.h"
#include "MessageBoxService.h"
#include "MonitorContext.h"
#include "MonitorState.h"
#include "SerialDevicePicker.h"
#include "SerialPort.h"
#include "TextForms.h"
#include "ViewerLook.h"

namespace lumora {

namespace {

const QString kIntegrityMessage = QStringLiteral("Message no Integrity,Please inpuit Message!");

// The most a timing can hold: a day, in the field's own unit. Beyond the "+" buttons' bounds the
// value is the user's and is stored as typed; only a value no reader can use is refused.
double mostAccepted(const char* unit) {
    return qstrcmp(unit, "Minutes") == 0 ? 24 * 60 : 24 * 60 * 60;
}
const QColor kWarningColour(255, 123, 223);

enum Page { Communication, Record, AlarmTime, AlarmSpecial };

// The four serial line lists: what each shows and what it stores for each choice.
struct LineList {
    const char* name;
    const char* key;
    const char* typeKey;
    QStringList items;
    QStringList stored;
};

const QList<LineList>& lineLists() {
    static const QList<LineList> lists = {
        {"ComboRate",
         "ComboRate",
         "ComboRateType",
         {"2400", "4800", "9600"},
         {"2400", "4800", "9600"}},
        {"ComboCheck", "ComboCheck", "ComboCheckType", {"NONE", "ODD", "EVEN"}, {"n", "o", "e"}},
        // The data bits are stored as 12 minus the number, as the file has always held them.
        {"ComboData",
         "ComboData",
         "ComboDataType",
         {"8", "7", "6", "5", "4"},
         {"4", "5", "6", "7", "8"}},
        {"ComboStop", "ComboStop", "ComboStopType", {"1", "1.5", "2"}, {"1", "1.5", "2"}},
    };
    return lists;
}

const QStringList kPorts = {"COM1", "COM2", "COM3", "COM4", "USB"};
const QStringList kShutdownLeads = {"",    "60",  "120", "180", "240", "300",
                                    "360", "420", "480", "540", "600"};

// Whether the whole text is a number in the user's way of writing numbers or the plain one:
// digits with an optional sign and decimal separator count, letters do not.
bool readsAsNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v);
}

// A stored list position; empty, not a number or outside the list: no selection.
int listPosition(const QString& text, int count) {
    if (!readsAsNumber(text)) return -1;
    const qint64 position = roundHalfEven(numericValue(text));
    return position >= 0 && position < count ? int(position) : -1;
}

QLabel* addLabel(QWidget* parent, const QString& text, int x, int y, int width) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, width, 22);
    return label;
}

// A unit after a field ("Seconds", "Minutes"), as wide as its text.
QLabel* addUnitLabel(QWidget* parent, const QString& text, int x, int y) {
    return addLabel(parent, text, x, y, parent->fontMetrics().horizontalAdvance(text) + 6);
}

}  // namespace

UpsSettingsWindow::UpsSettingsWindow(MonitorContext& context, SerialPort* port, QWidget* parent)
    : QWidget(parent), ctx_(context), port_(port) {
    setObjectName(QStringLiteral("frmEnviroment2"));
    setSettingsWindowLook(this, QStringLiteral("UPS  Setting Configure"), 6960, 4185);

    addIconStrip(this, 4095);
    QWidget* tabs = addStrip(this, QStringLiteral("Picture2"), 960, 0, 6015, 975);

    struct Tab {
        const char* picture;
        const char* caption;
        const char* frame;
        const char* art;
    };
    static const Tab kTabs[] = {
        {"Image8", "Communication", "fraCommunication", "toolbar-setting"},
        {"Image3", "Recording", "fraRecord", "toolbar-history"},
        {"Image2", "Time", "fraAlarmTime", "toolbar-week_s"},
        {"Image4", "Speciality", "fraAlarmSpecial", "toolbar-special_s"},
    };
    // The tabs stand as far apart as their widest caption needs at the user's text size.
    int tabColumn = 100;
    const QFontMetrics captionMetrics(pictureCaptionFont(), this);
    for (const Tab& tab : kTabs)
        tabColumn = std::max(
            tabColumn, captionMetrics.horizontalAdvance(QString::fromLatin1(tab.caption)) + 12);
    const int firstTab = std::max(30, tabColumn / 2 - 18);
    tabs->resize(std::max(tabs->width(), firstTab + 3 * tabColumn + 18 + tabColumn / 2),
                 tabs->height());
    for (int i = 0; i < 4; ++i) {
        const Tab& tab = kTabs[i];
        const PictureButton b = addPictureButton(
            tabs, QString::fromLatin1(tab.picture), QStringLiteral("Label%1").arg(10 + i),
            QString::fromLatin1(tab.caption), QString::fromLatin1(tab.art),
            firstTab + i * tabColumn, 4);
        connect(b.picture, &QToolButton::clicked, this, [this, i] { showPage(i); });
        auto* page = new QWidget(this);
        page->setObjectName(QString::fromLatin1(tab.frame));
        page->setGeometry(twipsToPixels(1080), twipsToPixels(1080), twipsToPixels(5760),
                          twipsToPixels(2200));
        pages_ << page;
    }
    // One caption column for the numeric fields of every page, as wide as the widest caption.
    for (const char* caption :
         {"Set Interval to", "First Warning Time After AC Fail", "Warning Before Schedule ShutDown",
          "Period Warning Time", "Expected Battery Life", "Battery Life When Low",
          "ShutDown UPS After", "Enable Recording"})
        captionColumn_ = std::max(
            captionColumn_, fontMetrics().horizontalAdvance(QString::fromLatin1(caption)) + 10);
    buildCommunicationPage(pages_[Communication]);
    buildRecordPage(pages_[Record]);
    buildTimePages(pages_[AlarmTime], pages_[AlarmSpecial]);

    // The pages and the window grow to what their captions need; every page as large as the
    // largest, so that the window does not change its size from tab to tab.
    QSize pageSize;
    for (QWidget* page : pages_) {
        viewer::growToFitControls(page);
        pageSize = pageSize.expandedTo(page->size());
    }
    for (QWidget* page : pages_) page->resize(pageSize);

    // The buttons stand below the pages, the larger "Default" picture on the same line as the
    // other two.
    const int buttonsTop = twipsToPixels(3300);
    const PictureButton ok =
        addPictureButton(this, QStringLiteral("Image5"), QStringLiteral("Label24"),
                         QStringLiteral("O K"), QStringLiteral("button-ok"), 300, buttonsTop);
    const PictureButton cancel = addPictureButton(
        this, QStringLiteral("Image6"), QStringLiteral("Label25"), QStringLiteral("Cancel"),
        QStringLiteral("toolbar-cancel_t"), 360, buttonsTop);
    default_ = addPictureButton(this, QStringLiteral("Image7"), QStringLiteral("Label26"),
                                QStringLiteral("Default"), QStringLiteral("toolbar-alarm_m"), 410,
                                buttonsTop - 16, 48);
    // At the bottom right, below the pages.
    const QRect pages = pages_.first()->geometry();
    arrangeInRow({ok, cancel, default_}, std::max(width(), pages.right() + 1) - 8,
                 std::max(buttonsTop + ok.picture->height(),
                          pages.bottom() + 1 + 4 + default_.picture->height()));
    viewer::growToFitControls(this);
    stretchStrips(this);
    connect(ok.picture, &QToolButton::clicked, this, &UpsSettingsWindow::save);
    connect(cancel.picture, &QToolButton::clicked, this, &QWidget::close);
    connect(default_.picture, &QToolButton::clicked, this, &UpsSettingsWindow::writeDefaults);

    load();
}

void UpsSettingsWindow::buildCommunicationPage(QWidget* page) {
    const auto addList = [&](const QString& name, const QString& label, int row) {
        addLabel(page, label, 20, 8 + row * 28, 120);
        auto* list = new QComboBox(page);
        list->setObjectName(name);
        list->setGeometry(150, 8 + row * 28, 120, 24);
        return list;
    };
    comboPort_ = addList(QStringLiteral("ComboPort"), QStringLiteral("Port"), 0);
    connect(comboPort_, &QComboBox::currentIndexChanged, this, &UpsSettingsWindow::applyPortRule);
    static const char* const kLabels[] = {"Baud Rate", "Parity", "Data Bits", "Stop Bits"};
    for (int i = 0; i < 4; ++i)
        lineLists_ << addList(QString::fromLatin1(lineLists()[i].name),
                              QString::fromLatin1(kLabels[i]), i + 1);
    // Under the lists, across the page: the device that the chosen COM entry stands for, whose
    // stable names run long.
    devicePicker_ = new SerialDevicePicker(ctx_.iniPath(), page);
    devicePicker_->setGeometry(20, 8 + 5 * 28 + 4, devicePicker_->sizeHint().width(),
                               devicePicker_->sizeHint().height());
    connect(comboPort_, &QComboBox::currentIndexChanged, devicePicker_, [this](int index) {
        devicePicker_->showEntry(index >= 0 && index < 4 ? index + 1 : 0);
    });
}

void UpsSettingsWindow::buildRecordPage(QWidget* page) {
    addLabel(page, QStringLiteral("Enable Recording"), 20, 8, captionColumn_);
    check1_ = new QCheckBox(page);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setGeometry(20 + captionColumn_, 8, 24, 22);
    // Connected before loading: ticking the box from the file runs the switch as a click does.
    connect(check1_, &QCheckBox::toggled, this, &UpsSettingsWindow::recordingClicked);
    static const FieldSpec kInterval = {
        "Set Interval to", "TextRecordTime",    "Seconds", "Command1",
        "Command2",        "HistoryTimerDelay", 60,        "5"};
    interval_ = addNumberField(page, 1, kInterval);
    interval_.box->setFont(QFont(QStringLiteral("Arial"), 10));
}

void UpsSettingsWindow::buildTimePages(QWidget* timePage, QWidget* specialPage) {
    // In the order their keys are written.
    static const FieldSpec kAlarmTimes[] = {
        {"First Warning Time After AC Fail", "TextCutACTime", "Seconds", "Command11", "Command12",
         "CutACTimeMessage", 50, "7"},
        {"Warning Before Schedule ShutDown", "TextShutTime", "Minutes", "Command13", "Command14",
         "ShutTimeMessage", 120, "23"},
        {"Period Warning Time", "TextShutAlarmTime", "Seconds", "Command15", "Command16",
         "ShutAlarmTimeMessage", 60, "7"},
        {"Expected Battery Life", "TextBatteryTime", "Minutes", "Command7", "Command8",
         "BatteryTime", 999, "10"},
        {"Battery Life When Low", "TextBatteryEndTime", "Minutes", "Command9", "Command10",
         "BatteryEndTime", 10, "1"},
    };
    for (int i = 0; i < 5; ++i)
        alarmTimes_ << addNumberField(i < 3 ? timePage : specialPage, i < 3 ? i : i - 3,
                                      kAlarmTimes[i]);
    for (const NumberField& field : alarmTimes_) {
        QLineEdit* box = field.box;
        connect(box, &QLineEdit::textChanged, this, [this, box] { filter(box); });
    }

    addLabel(specialPage, QStringLiteral("ShutDown UPS After"), 20, 8 + 2 * 32, captionColumn_);
    combo1_ = new QComboBox(specialPage);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setEditable(true);
    combo1_->setGeometry(20 + captionColumn_, 8 + 2 * 32, 70, 24);
    combo1_->setEditText(QStringLiteral("60"));
    addUnitLabel(specialPage, QStringLiteral("Seconds"), combo1_->geometry().right() + 10,
                 8 + 2 * 32);
}

UpsSettingsWindow::NumberField UpsSettingsWindow::addNumberField(QWidget* page, int row,
                                                                 const FieldSpec& entry) {
    const int y = 8 + row * 32;
    const int boxLeft = 20 + captionColumn_;
    addLabel(page, QString::fromLatin1(entry.label), 20, y, captionColumn_);
    NumberField field{new QLineEdit(QString::fromLatin1(entry.initial), page),
                      entry.key,
                      entry.upper,
                      entry.label,
                      entry.unit,
                      page};
    field.box->setObjectName(QString::fromLatin1(entry.box));
    field.box->setGeometry(boxLeft, y, 56, 24);
    field.box->setFont(QFont(QStringLiteral("Arial"), 11));
    QPalette pal = field.box->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    field.box->setPalette(pal);
    auto* up = new QPushButton(QStringLiteral("+"), page);
    up->setObjectName(QString::fromLatin1(entry.plus));
    up->setGeometry(boxLeft + 58, y, 17, 12);
    auto* down = new QPushButton(QStringLiteral("-"), page);
    down->setObjectName(QString::fromLatin1(entry.minus));
    down->setGeometry(boxLeft + 58, y + 12, 17, 12);
    connect(up, &QPushButton::clicked, this, [this, field] { step(field, +1); });
    connect(down, &QPushButton::clicked, this, [this, field] { step(field, -1); });
    addUnitLabel(page, QString::fromLatin1(entry.unit), boxLeft + 82, y);
    return field;
}

QString UpsSettingsWindow::ini(const char* section, const char* key) const {
    return ReadIni(ctx_.iniPath(), QString::fromLatin1(section), QString::fromLatin1(key));
}

void UpsSettingsWindow::write(const char* section, const char* key, const QString& value) const {
    WriteIni(ctx_.iniPath(), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

void UpsSettingsWindow::load() {
    default_.setVisible(false);

    if (roundHalfEven(numericValue(ini("DataRecord", "HistoryZiLiao"))) == 1)
        check1_->setChecked(true);

    interval_.box->setText(ini("DataRecord", "HistoryTimerDelay"));
    if (interval_.box->text().isEmpty()) {
        write("DataRecord", "HistoryTimerDelay", QStringLiteral("5"));
        interval_.box->setText(QStringLiteral("5"));
    }

    showPage(Communication);

    comboPort_->addItems(kPorts);
    comboPort_->setCurrentIndex(listPosition(ini("Mscomm", "ComboPortType"), int(kPorts.size())));
    applyPortRule();
    for (int i = 0; i < 4; ++i) {
        const LineList& entry = lineLists()[i];
        lineLists_[i]->addItems(entry.items);
        lineLists_[i]->setCurrentIndex(
            listPosition(ini("Mscomm", entry.typeKey), int(entry.items.size())));
    }

    combo1_->clear();
    combo1_->clearEditText();
    combo1_->addItems(kShutdownLeads);
    combo1_->setCurrentIndex(
        listPosition(ini("AlarmMessage", "BefoShutDownTimeType"), int(kShutdownLeads.size())));

    // A timing gets its first-run value only where the file holds none, one key at a time, so
    // that opening the window never replaces what the user set; the fields show the file.
    static const char* const kFirstRun[] = {"5", "60", "10", "10", "1"};
    for (int i = 0; i < 5; ++i) {
        const NumberField& field = alarmTimes_[i];
        if (ini("AlarmMessage", field.key).isEmpty())
            write("AlarmMessage", field.key, QString::fromLatin1(kFirstRun[i]));
        field.box->setText(ini("AlarmMessage", field.key));
    }
}

void UpsSettingsWindow::showPage(int page) {
    for (int i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(i == page);
    default_.setVisible(page != Communication);
}

void UpsSettingsWindow::recordingClicked(bool ticked) {
    if (ticked) {
        write("DataRecord", "HistoryZiLiao", QStringLiteral("1"));
        ctx_.state.historyEnabled = true;
    } else {
        ctx_.state.historyEnabled = false;
        write("DataRecord", "HistoryZiLiao", QStringLiteral("0"));
    }
}

void UpsSettingsWindow::applyPortRule() {
    const bool serial = comboPort_->currentText() != QLatin1String("USB");
    for (QComboBox* list : lineLists_) list->setEnabled(serial);
}

void UpsSettingsWindow::step(const NumberField& field, int delta) {
    field.box->setText(shortestDecimalText(numericValue(field.box->text()) + delta));
    // Each button keeps only its own bound.
    const double value = numericValue(field.box->text());
    if (delta > 0 && value > field.upper)
        field.box->setText(shortestDecimalText(field.upper));
    else if (delta < 0 && value < 1)
        field.box->setText(QStringLiteral("1"));
}

void UpsSettingsWindow::filter(QLineEdit* box) {
    QString text = box->text();
    if (!readsAsNumber(text)) text.clear();
    if (box->objectName() == QLatin1String("TextBatteryEndTime")) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, Qt::white);
        box->setPalette(pal);
    }
    if (box->objectName() == QLatin1String("TextShutAlarmTime")) {
        const double value = numericValue(text);
        if (value > 60)
            text = QStringLiteral("60");
        else if (value < 1)
            text = QStringLiteral("1");
    }
    // The new text passes this filter unchanged, so the change it makes ends here.
    if (text != box->text()) box->setText(text);
}

bool UpsSettingsWindow::refuse(const NumberField& field) {
    showPage(int(pages_.indexOf(field.page)));
    field.box->setFocus();
    const QString bounds = QStringLiteral("%1: a number from 1 to %2 %3")
                               .arg(QString::fromLatin1(field.label))
                               .arg(mostAccepted(field.unit))
                               .arg(QString::fromLatin1(field.unit));
    ctx_.messages.show(this, QMessageBox::NoIcon, QStringLiteral("Lumora"),
                       kIntegrityMessage + QLatin1Char('\n') + bounds, QMessageBox::Ok);
    return false;
}

bool UpsSettingsWindow::checkTimes() {
    for (const NumberField& field : alarmTimes_)
        if (field.box->text().isEmpty()) return refuse(field);
    // A timing below 1 would raise an alarm or end a countdown at once, an interval below 1
    // would stop the history recording unseen; more than a day is no timing at all. The message
    // names the field and shows its page, so the user sees at once what to correct.
    QList<NumberField> all = alarmTimes_;
    all << interval_;
    for (const NumberField& field : all) {
        const QString text = field.box->text();
        const double value = numericValue(text);
        if (!readsAsNumber(text) || value < 1 || value > mostAccepted(field.unit))
            return refuse(field);
    }
    const NumberField& shutTime = alarmTimes_[1];
    const NumberField& batteryEnd = alarmTimes_[4];
    if (numericValue(shutTime.box->text()) < numericValue(batteryEnd.box->text())) {
        showPage(int(pages_.indexOf(batteryEnd.page)));
        QPalette pal = batteryEnd.box->palette();
        pal.setColor(QPalette::Base, kWarningColour);
        batteryEnd.box->setPalette(pal);
        ctx_.messages.show(
            this, QMessageBox::Warning, QStringLiteral("Lumora"),
            QStringLiteral("You must to let it smaller than ") + shutTime.box->text(),
            QMessageBox::Ok);
        return false;
    }
    return true;
}

void UpsSettingsWindow::save() {
    // A refused check writes nothing and keeps the window open for the correction.
    if (!checkTimes()) return;

    const int port = comboPort_->currentIndex();
    if (port >= 0) {
        write("Mscomm", "ComboPort", QString::number(port + 1));
        write("Mscomm", "ComboPortType", QString::number(port));
    }
    if (comboPort_->currentText() != QLatin1String("USB")) {
        for (int i = 0; i < 4; ++i) {
            const int choice = lineLists_[i]->currentIndex();
            if (choice < 0) continue;
            const LineList& entry = lineLists()[i];
            write("Mscomm", entry.key, entry.stored[choice]);
            write("Mscomm", entry.typeKey, QString::number(choice));
        }
        const bool deviceChanged = devicePicker_->save(port + 1);
        if (!movePortIfChosen(deviceChanged)) return;
    }
    if (port >= 0 && ctx_.linkChosen) ctx_.linkChosen();

    recordingClicked(check1_->isChecked());

    for (const NumberField& field : alarmTimes_)
        write("AlarmMessage", field.key, field.box->text());

    const qsizetype lead = kShutdownLeads.indexOf(combo1_->currentText());
    if (lead >= 1) {
        write("AlarmMessage", "BefoShutDownTime", kShutdownLeads[lead]);
        write("AlarmMessage", "BefoShutDownTimeType", QString::number(lead));
    }

    write("DataRecord", "HistoryTimerDelay", interval_.box->text());
    close();
}

bool UpsSettingsWindow::movePortIfChosen(bool deviceChanged) {
    if (!port_) return true;
    // The same COM entry on another device is a move as well.
    if (!deviceChanged && comboPort_->currentIndex() + 1 == port_->portNumber()) return true;
    port_->close();
    if (port_->isOpen()) {
        ctx_.messages.show(this, QMessageBox::Warning, QStringLiteral("System information "),
                           QStringLiteral("Please choice current port"), QMessageBox::Ok);
        return false;
    }
    const ComboPortChoice chosen = classifyComboPort(ini("Mscomm", "ComboPort"));
    if (chosen.kind != ComboPortChoice::Serial) return true;
    // A port that cannot be opened now is not reported here: the serial link keeps trying it.
    port_->open(chosen.comPort);
    if (ctx_.serialPortMoved) ctx_.serialPortMoved(chosen.comPort);
    return true;
}

void UpsSettingsWindow::writeDefaults() {
    write("DataRecord", "HistoryTimerDelay", QStringLiteral("5"));
    static const char* const kDefaults[] = {"5", "1", "10", "5", "1"};
    for (int i = 0; i < 5; ++i)
        write("AlarmMessage", alarmTimes_[i].key, QString::fromLatin1(kDefaults[i]));
    // The shutdown lead's default is two minutes, in the file and in the list alike.
    write("AlarmMessage", "BefoShutDownTime", QStringLiteral("120"));
    write("AlarmMessage", "BefoShutDownTimeType", QStringLiteral("2"));

    interval_.box->setText(ini("DataRecord", "HistoryTimerDelay"));
    for (const NumberField& field : alarmTimes_) field.box->setText(ini("AlarmMessage", field.key));
    combo1_->setCurrentIndex(
        listPosition(ini("AlarmMessage", "BefoShutDownTimeType"), int(kShutdownLeads.size())));
}

}  // namespace lumora
