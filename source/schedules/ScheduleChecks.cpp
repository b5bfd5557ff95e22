#include "ScheduleChecks.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileSystemWatcher>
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

// What tells a new settings file from the old one: its inode (an editor or the closer replaces
// it by a rename), size and modification time to the nanosecond. Empty while it does not exist.
QByteArray fileStamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    const qint64 fields[] = {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}
}  // namespace

ScheduleChecks::ScheduleChecks(MonitorContext& context, ShutdownRoad& road, QWidget* mainForm)
    : QObject(mainForm), ctx_(context), road_(road) {
    setObjectName(QStringLiteral("ScheduleChecks"));
    wake_ = new Timer(ctx_.clock, kTickMs, this);
    wake_->setObjectName(QStringLiteral("ScheduleWake"));
    connect(wake_, &Timer::timeout, this, &ScheduleChecks::pass);
    wake_->start();
}

void ScheduleChecks::addLink(Timer* weekly, Timer* special) {
    // The links switch these timers on and off; the passes of wake_ do the checking, so the
    // timers themselves never tick.
    for (Timer* timer : {weekly, special})
        if (timer) timer->setInterval(0);
    links_ << std::pair{weekly, special};
}

void ScheduleChecks::watchSettings() {
    watcher_ = new QFileSystemWatcher(this);
    // The folder sees the settings file replaced by a rename; the file itself a write in place.
    watcher_->addPath(ctx_.programFolder);
    if (QFile::exists(ctx_.iniPath())) watcher_->addPath(ctx_.iniPath());
    settingsStamp_ = fileStamp(ctx_.iniPath());
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            &ScheduleChecks::settingsMayHaveChanged);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this,
            &ScheduleChecks::settingsMayHaveChanged);
}

void ScheduleChecks::settingsMayHaveChanged() {
    // The record files share the folder: only a new settings file is worth a pass.
    const QString ini = ctx_.iniPath();
    if (!watcher_->files().contains(ini) && QFile::exists(ini)) watcher_->addPath(ini);
    const QByteArray stamp = fileStamp(ini);
    if (stamp == settingsStamp_) return;
    settingsStamp_ = stamp;
    pass();
}

void ScheduleChecks::pass() {
    const QDateTime now = ctx_.clock.wallNow();
    // The slots of every running check are judged together, so the countdown tells of the next
    // shutdown whichever check found it.
    QList<ScheduleSlot> slots;
    bool checked = false;
    for (const auto& [weekly, special] : links_) {
        if (special && special->isEnabled()) {
            slots += specialCheck(weekly, now.date());
            checked = true;
        }
        if (weekly && weekly->isEnabled()) {
            slots += weeklySlots(now.date());
            checked = true;
        }
    }
    if (checked) judge(slots, now);
    wake_->setInterval(nextPassInMs(now));
}

QList<ScheduleSlot> ScheduleChecks::slotsAhead(const QDate& today) const {
    return weeklySlots(today) + specialEntries(today).slots;
}

qint64 ScheduleChecks::nextPassInMs(const QDateTime& now) const {
    if (warning()) return kTickMs;
    const QList<ScheduleSlot> slots = slotsAhead(now.date());
    qint64 next =
        std::min(kIdleRecheckMs, now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0))));
    if (!slots.isEmpty()) {
        const qint64 leadMs = qint64(leadSeconds()) * 1000;
        for (const ScheduleSlot& slot : slots) {
            const qint64 untilShut = now.msecsTo(slot.at);
            const qint64 untilWatch = untilShut - leadMs - kMarginMs;
            if (untilWatch <= 0 && untilShut > -kMarginMs) return kTickMs;
            if (untilWatch > 0) next = std::min(next, untilWatch);
        }
    }
    return std::max(next, kTickMs);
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
    return ScheduleSlot{ScheduleFamily::Weekly, k, localDateTime(day, *shut)};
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

std::optional<ScheduleSlot> ScheduleChecks::tomorrowsWeeklySlot(const QDate& today) const {
    // A special date wins over the weekly slot of the day it names.
    const QDate tomorrow = today.addDays(1);
    const auto slot = weeklySlot(tomorrow);
    if (!slot || specialDayNamed(tomorrow)) return std::nullopt;
    return slot;
}

QList<ScheduleSlot> ScheduleChecks::weeklySlots(const QDate& today) const {
    QList<ScheduleSlot> slots;
    if (const auto slot = weeklySlot(today)) slots << *slot;
    if (const auto next = tomorrowsWeeklySlot(today)) slots << *next;
    return slots;
}

ScheduleChecks::SpecialEntries ScheduleChecks::specialEntries(const QDate& today) const {
    SpecialEntries entries;
    const QDate tomorrow = today.addDays(1);
    for (int k = 1; k <= kScheduleSlots; ++k) {
        if (!flagIsNonZero(read(key(ScheduleFamily::Special, ScheduleField::ShutFlag, k))))
            continue;
        entries.anyFlagged = true;
        const auto date = parseDate(read(key(ScheduleFamily::Special, ScheduleField::ShutYear, k)));
        if (!date || (*date != today && *date != tomorrow)) continue;
        if (*date == today) entries.anyToday = true;
        const auto shut = parseTime(read(key(ScheduleFamily::Special, ScheduleField::ShutTime, k)));
        if (!shut) continue;
        entries.slots << ScheduleSlot{ScheduleFamily::Special, k, localDateTime(*date, *shut)};
    }
    return entries;
}

QList<ScheduleSlot> ScheduleChecks::specialCheck(Timer* weeklyOfLink, const QDate& today) {
    const SpecialEntries entries = specialEntries(today);
    QList<ScheduleSlot> slots = entries.slots;
    // Special dates win over the weekly plan on the days they name; on other days the weekly plan
    // runs.
    if (!weeklyOfLink) return slots;
    if (entries.anyToday) {
        weeklyOfLink->stop();
        // The weekly check is off all day, but tomorrow's weekly slot may come within its lead
        // this evening.
        if (const auto next = tomorrowsWeeklySlot(today)) slots << *next;
    } else if (entries.anyFlagged) {
        weeklyOfLink->start();
    }
    return slots;
}

void ScheduleChecks::judge(const QList<ScheduleSlot>& slots, const QDateTime& now) {
    // A day without a warning loaded judges its slots afresh, even when the last end of a
    // countdown did not power the computer off.
    if (alarmShown_ && !warning() && now.date() != gateClosedOn_) alarmShown_ = false;
    const ScheduleWarningWindow* open = warning();
    std::optional<std::pair<ScheduleSlot, int>> chosen;
    bool chosenPinned = false;
    std::optional<int> lead;
    for (const ScheduleSlot& slot : slots) {
        const int seconds = secondsUntil(slot.at, now);
        // A warning that counts down stays with the slot it warns of, so a later slot never
        // hides its end.
        const bool pinned = open && open->slot() == slot;
        if (chosenPinned) continue;
        // Tomorrow's slots count from the moment their lead begins this evening; until then the
        // countdown tells of today's plan.
        if (!pinned && slot.at.date() > now.date()) {
            if (!lead) lead = leadSeconds();
            if (seconds > *lead) continue;
        }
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
    if (seconds > leadSeconds()) return;
    // The gate a warning closed holds for the slots of the day it was closed on; a slot of the
    // next day, due shortly after midnight, is warned of from the evening before.
    const bool gateOpen = !alarmShown_ || (!warning() && slot.at.date() != gateClosedOn_);
    if (gateOpen) openWarning(slot);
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
    checks->watchSettings();
    const auto timer = [&mainForm](const char* name) {
        return mainForm.findChild<Timer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    // Weekly and special-date check of each link; each special check steers its own link's
    // weekly check.
    const std::pair<const char*, const char*> links[] = {{"T_Everyday", "T_Specialday"},
                                                         {"SchemaEveryTime", "SchemaSpecialTime"}};
    for (const auto& [weeklyName, specialName] : links)
        checks->addLink(timer(weeklyName), timer(specialName));
    return checks;
}

}  // namespace lumora
