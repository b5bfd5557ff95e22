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
    place(rowid, Key{valueOf(date), valueOf(time)});
}

void HistoryRingOrder::set(qint64 rowid, const QString& date, const QString& time) {
    place(rowid, Key{Value{1, date.toUtf8()}, Value{1, time.toUtf8()}});
}

void HistoryRingOrder::place(qint64 rowid, Key key) {
    // A row is mostly written with the newest time of all: the hint at the end finds its place
    // without a search, and a row written again keeps its node.
    const auto known = byRow_.find(rowid);
    if (known == byRow_.end()) {
        byRow_.insert(rowid, byTime_.emplace_hint(byTime_.end(), std::move(key), rowid));
        return;
    }
    ByTime::node_type node = byTime_.extract(*known);
    node.key() = std::move(key);
    *known = byTime_.insert(byTime_.end(), std::move(node));
}

std::optional<qint64> HistoryRingOrder::oldest() const {
    if (byTime_.empty()) return std::nullopt;
    return byTime_.begin()->second;
}

}  // namespace lumora
