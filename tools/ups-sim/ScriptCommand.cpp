/*
 * Applies one line of script text to a UpsModel and reports the outcome as a ScriptStep.
 * runScriptLine trims the line, splits the verb from its argument at the first blank and tries the
 * special verbs, then a table of two-word switches, then a table of bounded whole numbers; a line
 * that matches none is refused. Arguments are checked before anything is written, which is what
 * keeps the model unchanged after a refusal. Waiting and quitting change nothing here: they are
 * only reported in the step, for the caller to carry out.
 */
#include "ScriptCommand.h"

#include <QLocale>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "UpsModel.h"

namespace lumora::sim {

namespace {

ScriptStep refused(const QString& why) {
    return {false, why, 0, false};
}

// The empty result keeps "neither word" apart from a real off, so the caller can refuse a typo
// instead of switching something off.
std::optional<bool> onOff(QStringView word, QStringView on, QStringView off) {
    if (word == on) return true;
    if (word == off) return false;
    return std::nullopt;
}

// Parsing with the C locale keeps the decimal point a dot whatever the system locale is. The
// finite check matters because a NaN would slip through the range test in setValue, where both
// comparisons are false for it.
std::optional<double> number(QStringView text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The limit itself is allowed. Text that overflows an int already fails in toInt, so it is refused
// like any other bad number.
std::optional<int> count(QStringView text, int most) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > most) return std::nullopt;
    return value;
}

ScriptStep setValue(UpsModel& ups, QStringView key, QStringView value) {
    UpsState& s = ups.state();
    if (key == u"maker" || key == u"model" || key == u"version") {
        // The UPS sends 8-bit text; only printable ASCII is taken, so a script cannot slip a
        // carriage return into a reply.
        for (QChar c : value)
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                return refused("text must be printable ASCII");
        // After the check above each character fits one byte, so the conversion loses nothing.
        const QByteArray text = value.toLatin1();
        (key == u"maker" ? s.maker : key == u"model" ? s.model : s.version) = text;
        return {};
    }
    // The setters capture this call's state by reference, so the table is built anew on each call
    // and must not outlive it. Load and rated current are whole numbers in the state, so they are
    // rounded: "set load 42.5" stores 43.
    const std::map<QString, std::function<void(double)>> numbers = {
        {"input", [&](double v) { s.inputVoltage = v; }},
        {"fault", [&](double v) { s.faultVoltage = v; }},
        {"output", [&](double v) { s.outputVoltage = v; }},
        {"load", [&](double v) { s.loadPercent = static_cast<int>(std::lround(v)); }},
        {"frequency", [&](double v) { s.frequency = v; }},
        {"battery", [&](double v) { s.batteryVoltage = v; }},
        {"temperature", [&](double v) { s.temperature = v; }},
        {"rated-voltage", [&](double v) { s.ratedVoltage = v; }},
        {"rated-current", [&](double v) { s.ratedCurrent = static_cast<int>(std::lround(v)); }},
        {"rated-battery", [&](double v) { s.ratedBatteryVoltage = v; }},
        {"rated-frequency", [&](double v) { s.ratedFrequency = v; }},
    };
    // The name is looked up before the number is read, so a line with both wrong is reported as an
    // unknown value.
    const auto setter = numbers.find(key.toString());
    if (setter == numbers.end()) return refused("unknown value: " + key.toString());
    const auto v = number(value);
    // The upper limit also keeps the rounded values well inside an int.
    if (!v || *v < 0 || *v > 9999)
        return refused("not a number from 0 to 9999: " + value.toString());
    setter->second(*v);
    return {};
}

// "VERB off", or the bytes of every reply of that kind with the escapes \r, \n, \s (a blank,
// as the line's own blanks at its ends are trimmed), \\ and \xHH.
ScriptStep setScriptedReply(std::optional<QByteArray>& reply, QStringView verb,
                            QStringView argument) {
    // Resetting the optional brings back the model's own reply. To send the three bytes "off"
    // themselves a script can write "\off": the backslash is dropped before the "o" and the rest
    // is copied.
    if (argument == u"off") {
        reply.reset();
        return {};
    }
    QByteArray bytes;
    const QByteArray text = argument.toLatin1();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is taken as it stands.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'r') {
            bytes += '\r';
        } else if (next == 'n') {
            bytes += '\n';
        } else if (next == 's') {
            bytes += ' ';
        } else if (next == 'x' && i + 2 < text.size()) {
            bool ok = false;
            // For "\x41" i stands on the "x", the two characters after it are "41", and the byte
            // becomes 0x41, the letter A.
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok) return refused(verb.toString() + QStringLiteral(": bad \\x escape"));
            bytes += char(value);
            // Skips the two hex digits; the loop's own step then moves on to the character after
            // them.
            i += 2;
        } else {
            // Covers the doubled backslash, and any other escaped character stands for itself.
            bytes += next;
        }
    }
    // Stored only once the whole argument has been read, so a bad escape leaves the earlier reply
    // in force. An empty argument stores an empty reply, which is not the same as "off".
    reply = bytes;
    return {};
}

}  // namespace

// The order of the checks matters only for verbs that need their own argument handling; the rest
// are found by a linear search through the two tables below.
ScriptStep runScriptLine(UpsModel& ups, QStringView line) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) return {};
    const qsizetype space = line.indexOf(u' ');
    const QStringView verb = space < 0 ? line : line.first(space);
    // Trimming the argument lets a script put several blanks after the verb.
    const QStringView argument = space < 0 ? QStringView() : line.sliced(space + 1).trimmed();
    UpsState& s = ups.state();
    ReplyFaults& f = ups.faults();

    // A "quit" with anything after it is not taken here and ends up refused as an unknown command.
    if (verb == u"quit" && argument.isEmpty()) return {true, {}, 0, true};
    if (verb == u"statusline") return setScriptedReply(f.rawStatusReply, verb, argument);
    if (verb == u"identityline") return setScriptedReply(f.rawIdentityReply, verb, argument);
    if (verb == u"ratingline") return setScriptedReply(f.rawRatingReply, verb, argument);
    if (verb == u"set") {
        const qsizetype gap = argument.indexOf(u' ');
        if (gap < 0) return refused("set needs a name and a value");
        return setValue(ups, argument.first(gap), argument.sliced(gap + 1).trimmed());
    }

    // Switches: verb and the words for on and off.
    struct Switch {
        const char16_t* verb;
        // The word that calls apply with true. It need not be "on": for "utility" it is "fail", so
        // true means that the utility has failed.
        const char16_t* on;
        const char16_t* off;
        std::function<void(bool)> apply;
    };
    // Utility, battery and selftest go through the model's setters because those also settle the
    // battery, adjust voltages or drop a running test's end. The others only write a field.
    // "boost" and "bypass" write the same field with opposite sense, so the later line wins.
    const Switch switches[] = {
        {u"utility", u"fail", u"ok", [&](bool v) { ups.setUtilityFail(v); }},
        {u"battery", u"low", u"ok", [&](bool v) { ups.setBatteryLow(v); }},
        {u"boost", u"on", u"off", [&](bool v) { s.regulating = v; }},
        {u"bypass", u"on", u"off", [&](bool v) { s.regulating = !v; }},
        {u"fault", u"on", u"off", [&](bool v) { s.upsFault = v; }},
        {u"standby", u"on", u"off", [&](bool v) { s.standby = v; }},
        {u"selftest", u"on", u"off", [&](bool v) { ups.setSelfTest(v); }},
        {u"shutdown", u"on", u"off", [&](bool v) { s.shutdownActive = v; }},
        {u"beeper", u"on", u"off", [&](bool v) { s.beeper = v; }},
        {u"sensor", u"on", u"off", [&](bool v) { s.sensorPresent = v; }},
        {u"answer", u"on", u"off", [&](bool v) { f.answering = v; }},
        {u"cr", u"on", u"off", [&](bool v) { f.carriageReturn = v; }},
        {u"kind", u"2", u"1", [&](bool v) { s.deviceKind = v ? 2 : 1; }},
    };
    for (const Switch& sw : switches) {
        // Wrapping the pointer in a view makes this a comparison of text, not of addresses.
        if (verb != QStringView(sw.verb)) continue;
        const auto value = onOff(argument, sw.on, sw.off);
        if (!value) {
            return refused(QStringLiteral("%1 takes %2 or %3")
                               .arg(verb, QStringView(sw.on), QStringView(sw.off)));
        }
        sw.apply(*value);
        return {};
    }

    // Counts and times.
    struct Amount {
        const char16_t* verb;
        int most;
        std::function<ScriptStep(int)> apply;
    };
    // Each apply returns its own step because "wait" has to hand its number back to the caller,
    // while the others store theirs in the faults.
    const Amount amounts[] = {
        {u"garbage", 1'000'000,
         [&](int n) {
             f.garbageReplies = n;
             return ScriptStep{};
         }},
        {u"truncate", 1'000'000,
         [&](int n) {
             f.truncatedReplies = n;
             return ScriptStep{};
         }},
        {u"delay", 600'000,
         [&](int n) {
             f.delayMs = n;
             return ScriptStep{};
         }},
        {u"wait", 3'600'000,
         [&](int n) {
             // Touches no state; "wait 0" gives a step that asks for no pause.
             return ScriptStep{true, {}, n, false};
         }},
    };
    for (const Amount& amount : amounts) {
        if (verb != QStringView(amount.verb)) continue;
        const auto n = count(argument, amount.most);
        if (!n)
            return refused(
                QStringLiteral("%1 takes a whole number from 0 to %2").arg(verb).arg(amount.most));
        return amount.apply(*n);
    }
    return refused("unknown command: " + line.toString());
}

}  // namespace lumora::sim
