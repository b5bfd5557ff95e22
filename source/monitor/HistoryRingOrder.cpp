#include "HistoryRingOrder.h"

#include <QString>

namespace lumora {

void HistoryRingOrder::clear() {
    byTime_.clear();
    byRow_.clear();
}

HistoryRingOrder::Value HistoryRingOrder::valueOf(const QVariant& value) {
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QByteArray) return {2, value.toByteArray()};
    // Texts are compared as SQLite keeps them, in UTF-8.
    return {1, value.toString().toUtf8()};
}

void HistoryRingOrder::set(qint64 rowid, const QVariant& date, const QVariant& time) {
    const auto known = byRow_.constFind(rowid);
    if (known != byRow_.cend()) byTime_.erase(*known);
    byRow_.insert(rowid, byTime_.emplace(Key{valueOf(date), valueOf(time)}, rowid));
}

std::optional<qint64> HistoryRingOrder::oldest() const {
    if (byTime_.empty()) return std::nullopt;
    return byTime_.begin()->second;
}

}  // namespace lumora
