#include "Q1CommandText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace orv {

namespace {

// Beyond this many tenths of a minute every delay is the longest a UPS takes anyway.
constexpr long kTenthsCap = 1'000'000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

bool isPadding(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

std::string_view withoutPadding(std::string_view text) {
    while (!text.empty() && isPadding(text.front())) text.remove_prefix(1);
    while (!text.empty() && isPadding(text.back())) text.remove_suffix(1);
    return text;
}

// A plain decimal number of minutes ("02", "10", "0.5", ".5", "1.5") in tenths, rounded up, so
// the UPS never waits less than was asked for.
std::optional<long> tenthsRoundedUp(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if ((!whole.empty() && !allDigits(whole)) ||
        (point != std::string_view::npos && !allDigits(fraction)))
        return std::nullopt;
    long tenths = 0;
    for (char c : whole) tenths = std::min(kTenthsCap, tenths * 10 + (c - '0'));
    tenths *= 10;
    if (!fraction.empty()) {
        tenths += fraction[0] - '0';
        if (std::any_of(fraction.begin() + 1, fraction.end(), [](char c) { return c != '0'; }))
            ++tenths;
    }
    return std::min(tenths, kTenthsCap);
}

// n of "S<n>": under a minute in tenths (".2" at least, the shortest delay a UPS takes),
// otherwise whole minutes from "01" to "10".
std::string delayText(long tenths) {
    if (tenths < 10) return std::string(".") + static_cast<char>('0' + std::max(2L, tenths));
    const long minutes = std::min(10L, (tenths + 9) / 10);
    return std::string(1, static_cast<char>('0' + minutes / 10)) +
           static_cast<char>('0' + minutes % 10);
}

// m of "S<n>R<m>": one to four digits, as four from "0001" to "9999".
std::optional<std::string> restoreText(std::string_view digits) {
    if (digits.size() > 4 || !allDigits(digits)) return std::nullopt;
    std::string text(4 - digits.size(), '0');
    text.append(digits);
    if (text == "0000") text = "0001";
    return text;
}

// "S" or "RS", an optional "K", the delay, and optionally "R" and the restore minutes.
std::optional<std::string> shutdownForm(std::string_view text) {
    if (text.substr(0, 2) == "RS") {
        text.remove_prefix(2);
    } else if (text.substr(0, 1) == "S") {
        text.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    if (text.substr(0, 1) == "K") text.remove_prefix(1);
    const std::size_t r = text.find('R');
    const auto tenths = tenthsRoundedUp(text.substr(0, r));
    if (!tenths) return std::nullopt;
    std::string q1 = "S" + delayText(*tenths);
    if (r != std::string_view::npos) {
        const auto restore = restoreText(text.substr(r + 1));
        if (!restore) return std::nullopt;
        q1 += "R" + *restore;
    }
    return q1;
}

// The Q1 texts that go out unchanged: queries, the self-tests and their cancel, and a timed test
// of ".2" to ".9" or "01" to "99" minutes.
bool isQ1Already(std::string_view text) {
    static constexpr std::array<std::string_view, 7> kPlain{"Q1", "I", "F", "P", "T", "TL", "CT"};
    if (std::find(kPlain.begin(), kPlain.end(), text) != kPlain.end()) return true;
    if (text.size() != 3 || text[0] != 'T') return false;
    if (text[1] == '.') return text[2] >= '2' && text[2] <= '9';
    return allDigits(text.substr(1)) && text.substr(1) != "00";
}

}  // namespace

UpsCommandText q1CommandText(std::string_view monitorText) {
    const std::string_view text = withoutPadding(monitorText);
    if (isQ1Already(text)) return {std::string(text) + '\r', true};
    if (const auto shutdown = shutdownForm(text)) return {*shutdown + '\r', true};
    return {std::string(monitorText), false};
}

}  // namespace orv
