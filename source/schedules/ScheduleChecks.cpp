#include "ScheduleChecks.h"

#include <QWidget>
#include <algorithm>

#include "Clock.h"
#include "IniFile.h"
#include "MonitorContext.h"
#include "ScheduleWarningWindow.h"
#include "Timer.h"

namespace lumora {

using namespace ScheduleStore;

namespace {
// Several entries on one day: the countdown follows the next shutdown still ahead (or the one in
// its shut second); once all have passed, the latest of them.
bool comesFirst(int seconds, int best) {
    if (seconds >= 0) return best < 0 || seconds < best;
    return best < 0 && seconds > best;
}
}  // namespace

ScheduleChecks::ScheduleChecks(MonitorContext& context, ShutdownRoad& road, QWidget* mainForm)
    : QObject(mainForm), ctx_(context), road_(road) {
    setObjectName(QStringLiteral("ScheduleChecks"));
}

ScheduleChecks::~ScheduleChecks() {
    if (warning_) delete warning_.data();
}

QString ScheduleChecks::read(const QString& key) const {
    return ReadIni(ctx_.iniPath(), kSection, key, QString());
}

ScheduleWarningWindow* ScheduleChecks::warning() const {
    return warning_ && warning_->isLoaded() ? warning_.data() : nullptr;
}

void ScheduleChecks::weeklyTick() {
    const QDateTime now = ctx_.clock.wallNow();
    const int k = weekdaySlot(now.date());
    if (!flagIsOne(read(key(ScheduleFamily::Weekly, ScheduleField::ShutFlag, k)))) return;
    const auto shut = parseTime(read(key(ScheduleFamily::Weekly, ScheduleField::ShutTime, k)));
    if (!shut) return;
    consider({ScheduleFamily::Weekly, k, QDateTime(now.date(), *shut, now.timeSpec())},
             secondsUntil(*shut, now.time()));
}

void ScheduleChecks::specialTick(Timer* weeklyOfLink) {
    const QDateTime now = ctx_.clock.wallNow();
    bool anyFlagged = false;
    bool anyToday = false;
    std::optional<std::pair<ScheduleSlot, int>> chosen;
    bool chosenPinned = false;
    const ScheduleWarningWindow* open = warning();
    for (int k = 1; k <= kScheduleSlots; ++k) {
        if (!flagIsNonZero(read(key(ScheduleFamily::Special, ScheduleField::ShutFlag, k))))
            continue;
        anyFlagged = true;
        const auto date = parseDate(read(key(ScheduleFamily::Special, ScheduleField::ShutYear, k)));
        if (!date || *date != now.date()) continue;
        anyToday = true;
        const auto shut = parseTime(read(key(ScheduleFamily::Special, ScheduleField::ShutTime, k)));
        if (!shut) continue;
        const ScheduleSlot slot{ScheduleFamily::Special, k,
                                QDateTime(now.date(), *shut, now.timeSpec())};
        const int seconds = secondsUntil(*shut, now.time());
        // A warning that counts down stays with the entry it warns of, so a later entry never
        // hides its end.
        const bool pinned = open && due_ == slot;
        if (chosenPinned) continue;
        if (pinned || !chosen || comesFirst(seconds, chosen->second)) {
            chosen = {slot, seconds};
            chosenPinned = pinned;
        }
    }
    if (chosen) consider(chosen->first, chosen->second);
    // Special dates win over the weekly plan on the days they name; on other days the weekly plan
    // runs.
    if (!weeklyOfLink) return;
    if (anyToday)
        weeklyOfLink->stop();
    else if (anyFlagged)
        weeklyOfLink->start();
}

void ScheduleChecks::consider(const ScheduleSlot& slot, int seconds) {
    countdown_ = seconds;
    due_ = slot;
    if (seconds <= 0) return;
    if (seconds <= leadSeconds() && !alarmShown_) openWarning();
}

int ScheduleChecks::leadSeconds() const {
    const auto minutes = numberOf(ReadIni(ctx_.iniPath(), QStringLiteral("AlarmMessage"),
                                          QStringLiteral("ShutTimeMessage"), QString()));
    if (!minutes || *minutes <= 0) return kFirstRunLeadMinutes * 60;
    // No lead reaches past a day; the countdown never spans midnight anyway.
    return int(std::min(*minutes, 24.0 * 60) * 60);
}

void ScheduleChecks::openWarning() {
    if (!warning()) warning_ = new ScheduleWarningWindow(*this);
    warning_->open();
}

void ScheduleChecks::scheduleSaved() {
    alarmShown_ = false;
    if (ScheduleWarningWindow* w = warning())
        w->closeWarning(ScheduleWarningWindow::Closing::CalledOff);
}

ScheduleChecks* installScheduleChecks(QWidget& mainForm, MonitorContext& context,
                                      ShutdownRoad& road) {
    auto* checks = new ScheduleChecks(context, road, &mainForm);
    const auto timer = [&mainForm](const char* name) {
        return mainForm.findChild<Timer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    // Weekly and special-date check of each link; each special check steers its own link's
    // weekly check.
    const std::pair<const char*, const char*> links[] = {{"T_Everyday", "T_Specialday"},
                                                         {"SchemaEveryTime", "SchemaSpecialTime"}};
    for (const auto& [weeklyName, specialName] : links) {
        Timer* weekly = timer(weeklyName);
        if (weekly) QObject::connect(weekly, &Timer::timeout, checks, &ScheduleChecks::weeklyTick);
        if (Timer* special = timer(specialName))
            QObject::connect(special, &Timer::timeout, checks,
                             [checks, weekly] { checks->specialTick(weekly); });
    }
    return checks;
}

}  // namespace lumora
