#include "UpsCommand.h"

#include <QLocale>
#include <optional>

namespace lumora::sim {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isBlank(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back())) text.chop(1);
    return text;
}

// A plain decimal number: digits with at most one point, at least one digit.
std::optional<double> decimalNumber(QByteArrayView text) {
    bool digit = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(QLatin1StringView(text.data(), text.size()), &ok);
    if (!ok) return std::nullopt;
    return value;
}

// delay ["R" restore]; the delay may carry the "K" or "K0" of the USB forms.
UpsCommand shutdownCommand(QByteArrayView rest, bool allowK) {
    if (allowK && rest.startsWith('K')) rest = rest.sliced(1);
    const qsizetype r = rest.indexOf('R');
    const auto delay = decimalNumber(r < 0 ? rest : rest.first(r));
    if (!delay) return {};
    UpsCommand command{CommandKind::Shutdown, *delay, -1};
    if (r >= 0) {
        const auto restore = decimalNumber(rest.sliced(r + 1));
        if (!restore || rest.sliced(r + 1).contains('.')) return {};
        if (*restore != 9999) command.restoreMinutes = *restore;
    }
    return command;
}

}  // namespace

UpsCommand parseCommandText(QByteArrayView text) {
    text = trimmed(text);
    if (text == "Q1") return {CommandKind::Status};
    if (text == "I") return {CommandKind::Identity};
    if (text == "F") return {CommandKind::Rating};
    if (text == "P") return {CommandKind::Probe};
    if (text == "T") return {CommandKind::TestTenSeconds};
    if (text == "TL") return {CommandKind::TestTillLow};
    if (text == "CT") return {CommandKind::CancelTest};
    if (text.startsWith('T')) {
        if (const auto minutes = decimalNumber(text.sliced(1)))
            return {CommandKind::TestMinutes, *minutes};
        return {};
    }
    // The scheduled USB form "RS" mm "R" mmmm always names its restore part.
    if (text.startsWith("RS")) {
        const UpsCommand command = shutdownCommand(text.sliced(2), false);
        return text.sliced(2).contains('R') ? command : UpsCommand{};
    }
    if (text.startsWith('S')) return shutdownCommand(text.sliced(1), true);
    return {};
}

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
        case CommandKind::Unknown:
            break;
    }
    return "Unknown";
}

}  // namespace lumora::sim
