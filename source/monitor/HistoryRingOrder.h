#pragma once

#include <QByteArray>
#include <QHash>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>

namespace lumora {

// The rows of the history table in the order in which the ring replaces them: by Date, then by
// Time, as SQLite orders those two text columns (a missing value first, then texts byte by byte,
// then anything stored as bytes). The record stores keep it between writes so that a sample
// finds the oldest row without reading the whole table; they read it afresh whenever another
// connection may have changed the table.
class HistoryRingOrder {
public:
    void clear();
    // The row now holds this Date and Time: added, or given new ones.
    void set(qint64 rowid, const QVariant& date, const QVariant& time);
    // The same for a row written with texts, as every history write is.
    void set(qint64 rowid, const QString& date, const QString& time);
    qsizetype size() const { return byTime_.size(); }
    // The row with the smallest Date and, among those, the smallest Time; among rows equal in
    // both, any one of them.
    std::optional<qint64> oldest() const;

private:
    struct Value {
        int storage = 0;  // 0 missing, 1 text, 2 bytes
        QByteArray bytes;
        bool operator<(const Value& other) const {
            return storage != other.storage ? storage < other.storage : bytes < other.bytes;
        }
    };
    using Key = std::pair<Value, Value>;
    using ByTime = std::multimap<Key, qint64>;
    static Value valueOf(const QVariant& value);
    void place(qint64 rowid, Key key);

    ByTime byTime_;
    QHash<qint64, ByTime::iterator> byRow_;
};

}  // namespace lumora
