// Cost of one ReadIni as the monitor's timers make it, many times a second, on a settings file of
// the usual size: when the file has not changed since the last read (one stat and a lookup), and
// when every read finds it changed (the whole file read and parsed again).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "IniFile.h"

using namespace lumora;

namespace {

// A settings file as the settings windows and both schedule editors leave it (about 90 keys),
// written long enough ago that a reader may trust its time.
QString usualFile(const QTemporaryDir& folder) {
    const QString file = folder.filePath(QStringLiteral("UpsConfigure.ini"));
    for (int k = 1; k <= 7; ++k) {
        const QString n = QString::number(k);
        for (const char* key : {"ShutFlag", "RebootFlag"}) {
            WriteIni(file, "Schema", QStringLiteral("SchemaEvery") + key + n, "0");
            WriteIni(file, "Schema", QStringLiteral("SchemaSpecial") + key + n, "0");
        }
        for (const char* key : {"ShutTime", "RebootTime"}) {
            WriteIni(file, "Schema", QStringLiteral("SchemaEvery") + key + n, "None");
            WriteIni(file, "Schema", QStringLiteral("SchemaSpecial") + key + n, "None");
        }
        for (const char* key : {"ShutYear", "RebootYear"})
            WriteIni(file, "Schema", QStringLiteral("SchemaSpecial") + key + n, "None");
    }
    WriteIni(file, "Mscomm", "ComboPort", "5");
    WriteIni(file, "AlarmMessage", "NormalMessage", "UPS is  Normal !");
    WriteIni(file, "DataRecord", "HistoryTimerDelay", "5");
    const timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), longAgo, 0);
    return file;
}

void ReadIniUnchanged(benchmark::State& state) {
    QTemporaryDir folder;
    const QString file = usualFile(folder);
    for (auto _ : state) benchmark::DoNotOptimize(ReadIni(file, "Mscomm", "ComboPort", ""));
}
BENCHMARK(ReadIniUnchanged)->Unit(benchmark::kMicrosecond);

// The cost of a read that must parse again: the file's time moves before every read.
void ReadIniChangedEveryTime(benchmark::State& state) {
    QTemporaryDir folder;
    const QString file = usualFile(folder);
    const QByteArray path = QFile::encodeName(file);
    timespec when[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    for (auto _ : state) {
        state.PauseTiming();
        ++when[1].tv_nsec;
        ::utimensat(AT_FDCWD, path.constData(), when, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReadIni(file, "Mscomm", "ComboPort", ""));
    }
}
BENCHMARK(ReadIniChangedEveryTime)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
