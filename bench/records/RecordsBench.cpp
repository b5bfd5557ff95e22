// Cost of one record write as the monitor makes it: every write its own transaction, committed
// with synchronous=FULL in WAL mode, on the temporary folder of the machine as it is.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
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

// The ring at its steady state: 1000 rows, every write chooses and overwrites the oldest.
void HistoryRingWriteFull(benchmark::State& state) {
    QTemporaryDir folder;
    VirtualClock clock;
    RecordStores stores(clock, folder.path());
    if (!stores.open()) state.SkipWithError("record files cannot be opened");
    const HistoryValues values = sample();
    for (int i = 0; i < RecordStores::kHistoryRingSize; ++i) {
        stores.WriteHistoryRow(values, QString(), HistoryPlacement::ThroughRing);
        clock.advance(5000);
    }
    for (auto _ : state) {
        if (!stores.WriteHistoryRow(values, QString(), HistoryPlacement::ThroughRing)) {
            state.SkipWithError("history write failed");
            break;
        }
        clock.advance(5000);
    }
}
BENCHMARK(HistoryRingWriteFull)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the SQL driver is a plugin
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
