// Cost of one record write as the monitor makes it: every write its own transaction in WAL mode
// (events and event rows committed with synchronous=FULL, routine samples with NORMAL), on the
// temporary folder of the machine as it is. The ring's figures also give the bytes each write
// adds to the write-ahead log, which is what reaches the disk.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "RecordStores.h"
#include "VirtualClock.h"

using namespace lumora;

namespace {

HistoryValues sample() {
    return HistoryValues::usbForm({QStringLiteral(" 230"), QStringLiteral(" 229"),
                                   QStringLiteral(" 45"), QStringLiteral("56.2%"),
                                   QStringLiteral("50.0"), QStringLiteral("77.0"),
                                   QStringLiteral("25.0")});
}

void EventAppend(benchmark::State& state) {
    QTemporaryDir folder;
    VirtualClock clock;
    RecordStores stores(clock, folder.path());
    if (!stores.open()) state.SkipWithError("record files cannot be opened");
    for (auto _ : state) {
        if (!stores.AppendEventRow(QStringLiteral("UPS is Connect"))) {
            state.SkipWithError("event write failed");
            break;
        }
        clock.advance(1000);
    }
}
BENCHMARK(EventAppend)->Unit(benchmark::kMicrosecond);

// The ring at its steady state: 1000 rows, every write chooses and overwrites the oldest. A
// routine sample (no Status) or a row that tells of an event.
void HistoryRingWriteFull(benchmark::State& state, const QString& status) {
    QTemporaryDir folder;
    VirtualClock clock;
    RecordStores stores(clock, folder.path());
    if (!stores.open()) state.SkipWithError("record files cannot be opened");
    const HistoryValues values = sample();
    for (int i = 0; i < RecordStores::kHistoryRingSize; ++i) {
        stores.WriteHistoryRow(values, status, HistoryPlacement::ThroughRing);
        clock.advance(5000);
    }
    // The log starts empty, and the measured writes end before the next checkpoint.
    {
        const QString name = QStringLiteral("bench-checkpoint");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(stores.historyFile());
            if (db.open()) QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    const QString wal = stores.historyFile() + QStringLiteral("-wal");
    const qint64 walBefore = QFileInfo(wal).size();
    qint64 writes = 0;
    for (auto _ : state) {
        if (!stores.WriteHistoryRow(values, status, HistoryPlacement::ThroughRing)) {
            state.SkipWithError("history write failed");
            break;
        }
        clock.advance(5000);
        ++writes;
    }
    const qint64 walAfter = QFileInfo(wal).size();
    if (writes > 0 && walAfter > walBefore)
        state.counters["wal_bytes_per_write"] = double(walAfter - walBefore) / double(writes);
}
// 300 writes of at most three pages each stay below the log's checkpoint at 1000 pages.
BENCHMARK_CAPTURE(HistoryRingWriteFull, sample, QString())
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(5);
BENCHMARK_CAPTURE(HistoryRingWriteFull, event, QStringLiteral("AC FAILED!"))
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the SQL driver is a plugin
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
