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

std::optional<ScheduleSlot> ScheduleChecks::weeklySlot(const QDate& day) const {
    const int k = weekdaySlot(day);
    if (!flagIsOne(read(key(ScheduleFamily::Weekly, ScheduleField::ShutFlag, k))))
        return std::nullopt;
    const auto shut = parseTime(read(key(ScheduleFamily::Weekly, ScheduleField::ShutTime, k)));
    if (!shut) return std::nullopt;
    return ScheduleSlot{ScheduleFamily::Weekly, k, QDateTime(day, *shut)};
}

bool ScheduleChecks::specialDayNamed(const QDate& day) const {
    if (!flagIsNonZero(read(summaryKey(ScheduleFamily::Special, ScheduleField::ShutFlag))))
        return false;
    for (int k = 1; k <= kScheduleSlots; ++k)
        if (flagIsNonZero(read(key(ScheduleFamily::Special, ScheduleField::ShutFlag, k))) &&
            parseDate(read(key(ScheduleFamily::Special, ScheduleField::ShutYear, k))) == day)
            return true;
    return false;
}

void ScheduleChecks::weeklyTick() {
    const QDateTime now = ctx_.clock.wallNow();
    QList<ScheduleSlot> slots;
    if (const auto today = weeklySlot(now.date())) slots << *today;
    // Tomorrow's shutdown at midnight is warned of this evening, unless a special date wins then.
    const QDate tomorrow = now.date().addDays(1);
    if (const auto next = weeklySlot(tomorrow);
        next && next->at.time() == QTime(0, 0) && !specialDayNamed(tomorrow))
        slots << *next;
    judge(slots, now);
}

void ScheduleChecks::specialTick(Timer* weeklyOfLink) {
    const QDateTime now = ctx_.clock.wallNow();
    const QDate tomorrow = now.date().addDays(1);
    bool anyFlagged = false;
    bool anyToday = false;
    QList<ScheduleSlot> slots;
    for (int k = 1; k <= kScheduleSlots; ++k) {
        if (!flagIsNonZero(read(key(ScheduleFamily::Special, ScheduleField::ShutFlag, k))))
            continue;
        anyFlagged = true;
        const auto date = parseDate(read(key(ScheduleFamily::Special, ScheduleField::ShutYear, k)));
        if (!date || (*date != now.date() && *date != tomorrow)) continue;
        if (*date == now.date()) anyToday = true;
        const auto shut = parseTime(read(key(ScheduleFamily::Special, ScheduleField::ShutTime, k)));
        if (!shut || (*date == tomorrow && *shut != QTime(0, 0))) continue;
        slots << ScheduleSlot{ScheduleFamily::Special, k, QDateTime(*date, *shut)};
    }
    judge(slots, now);
    // Special dates win over the weekly plan on the days they name; on other days the weekly plan
    // runs.
    if (!weeklyOfLink) return;
    if (anyToday)
        weeklyOfLink->stop();
    else if (anyFlagged)
        weeklyOfLink->start();
}

void ScheduleChecks::judge(const QList<ScheduleSlot>& slots, const QDateTime& now) {
    // A day without a warning loaded judges its slots afresh, even when the last end of a
    // countdown did not power the computer off.
    if (alarmShown_ && !warning() && now.date() != gateClosedOn_) alarmShown_ = false;
    const ScheduleWarningWindow* open = warning();
    std::optional<std::pair<ScheduleSlot, int>> chosen;
    bool chosenPinned = false;
    for (const ScheduleSlot& slot : slots) {
        const int seconds = secondsUntil(slot.at, now);
        // A warning that counts down stays with the slot it warns of, so a later slot never
        // hides its end.
        const bool pinned = open && open->slot() == slot;
        if (chosenPinned) continue;
        if (pinned || !chosen || comesFirst(seconds, chosen->second)) {
            chosen = {slot, seconds};
            chosenPinned = pinned;
        }
    }
    if (chosen) consider(chosen->first, chosen->second);
}

void ScheduleChecks::consider(const ScheduleSlot& slot, int seconds) {
    countdown_ = seconds;
    due_ = slot;
    if (seconds <= 0) return;
    if (seconds <= leadSeconds() && !alarmShown_) openWarning(slot);
}

int ScheduleChecks::leadSeconds() const {
    const auto minutes = numberOf(ReadIni(ctx_.iniPath(), QStringLiteral("AlarmMessage"),
                                          QStringLiteral("ShutTimeMessage"), QString()));
    if (!minutes || *minutes <= 0) return kFirstRunLeadMinutes * 60;
    // No lead reaches past a day.
    return int(std::min(*minutes, 24.0 * 60) * 60);
}

void ScheduleChecks::openWarning(const ScheduleSlot& slot) {
    if (!warning()) warning_ = new ScheduleWarningWindow(*this);
    gateClosedOn_ = ctx_.clock.wallNow().date();
    warning_->open(slot);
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
