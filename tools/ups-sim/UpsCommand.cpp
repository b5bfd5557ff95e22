/*
 * Turns command text or a USB command number into an UpsCommand, and a command kind into its log
 * name. parseCommandText strips the blanks around the text, compares it with the fixed commands
 * and only then reads the forms that carry minutes, chosen by their first letter. The functions
 * keep no state, and whatever does not fit a form exactly comes back as a default UpsCommand,
 * whose kind is Unknown.
 */
#include "UpsCommand.h"

#include <algorithm>
#include <optional>

namespace lumora::sim {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// Only narrows the view, so the result still points into the caller's bytes. Blanks inside the
// text stay, and "T 05" is therefore refused.
QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isBlank(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back())) text.chop(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// n of "S<n>" and "T<n>": ".2" to ".9", or two digits from "01" to the most minutes.
std::optional<double> q1Minutes(QByteArrayView text, int most) {
    if (text.size() != 2) return std::nullopt;
    if (text[0] == '.') {
        if (text[1] < '2' || text[1] > '9') return std::nullopt;
        // ".5" gives 5 / 10.0, half a minute.
        return (text[1] - '0') / 10.0;
    }
    if (!isDigit(text[0]) || !isDigit(text[1])) return std::nullopt;
    const int minutes = (text[0] - '0') * 10 + (text[1] - '0');
    // "07" gives 0 * 10 + 7 = 7, while "00" is refused here.
    if (minutes < 1 || minutes > most) return std::nullopt;
    return minutes;
}

// m of "S<n>R<m>": four digits from "0001" to "9999".
std::optional<int> q1RestoreMinutes(QByteArrayView text) {
    if (text.size() != 4) return std::nullopt;
    int minutes = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        // "0120" builds up as 0, 1, 12, 120.
        minutes = minutes * 10 + (c - '0');
    }
    if (minutes < 1) return std::nullopt;
    return minutes;
}

// The limits differ by command: "T11" is a valid test, "S11" is refused.
constexpr int kMostShutdownMinutes = 10;
constexpr int kMostTestMinutes = 99;

// "S<n>" or "S<n>R<m>", without the "S".
UpsCommand shutdownCommand(QByteArrayView rest) {
    // first() must not be asked for more than there is, so a bare "S" passes on an empty view,
    // which q1Minutes refuses.
    const auto delay =
        q1Minutes(rest.first(std::min<qsizetype>(2, rest.size())), kMostShutdownMinutes);
    if (!delay) return {};
    // Cannot run past the end, as q1Minutes accepts nothing but two characters.
    rest = rest.sliced(2);
    if (rest.isEmpty()) return {CommandKind::Shutdown, *delay, -1};
    if (!rest.startsWith('R')) return {};
    const auto restore = q1RestoreMinutes(rest.sliced(1));
    if (!restore) return {};
    // "S.5R0003" arrives as ".5R0003": a delay of 0.5, then "R", then 3 restore minutes.
    return {CommandKind::Shutdown, *delay, double(*restore)};
}

}  // namespace

UpsCommand parseCommandText(QByteArrayView text) {
    text = trimmed(text);
    if (text == "Q1") return {CommandKind::Status};
    if (text == "I") return {CommandKind::Identity};
    if (text == "F") return {CommandKind::Rating};
    if (text == "P") return {CommandKind::Probe};
    // The whole-text matches for "T" and "TL" must come before the prefix test below, which would
    // read what follows the "T" as minutes and refuse both.
    if (text == "T") return {CommandKind::TestTenSeconds};
    if (text == "TL") return {CommandKind::TestTillLow};
    if (text == "CT") return {CommandKind::CancelTest};
    if (text.startsWith('T')) {
        if (const auto minutes = q1Minutes(text.sliced(1), kMostTestMinutes))
            return {CommandKind::TestMinutes, *minutes};
        return {};
    }
    if (text.startsWith('S')) return shutdownCommand(text.sliced(1));
    return {};
}

// Test minutes and shutdowns have no number here; they come only from parseCommandText.
UpsCommand commandForUsbNumber(int number) {
    switch (number) {
        case 1:
            return {CommandKind::Status};
        case 2:
            return {CommandKind::Identity};
        case 3:
            return {CommandKind::Rating};
        case 4:
            return {CommandKind::TestTenSeconds};
        case 5:
            return {CommandKind::TestTillLow};
        case 7:
            return {CommandKind::CancelTest};
        case 8:
            return {CommandKind::Probe};
        default:
            return {};
    }
}

const char* commandName(CommandKind kind) {
    switch (kind) {
        case CommandKind::Status:
            return "Status";
        case CommandKind::Identity:
            return "Identity";
        case CommandKind::Rating:
            return "Rating";
        case CommandKind::Probe:
            return "Probe";
        case CommandKind::TestTenSeconds:
            return "TestTenSeconds";
        case CommandKind::TestTillLow:
            return "TestTillLow";
        case CommandKind::TestMinutes:
            return "TestMinutes";
        case CommandKind::CancelTest:
            return "CancelTest";
        case CommandKind::Shutdown:
            return "Shutdown";
        // Leaving out a default case lets the compiler warn when a new kind has no name.
        case CommandKind::Unknown:
            break;
    }
    return "Refused";
}

}  // namespace lumora::sim
