// Stand-in closer: reports completion through UpsConfigure.ini as the real closer does.
//
// Usage: stand_in_closer [program-folder]
//   The program folder is the argument, else $LUMORA_CLOSER_FOLDER, else the folder holding this
//   executable (the monitor starts `close` without arguments from its own folder).
//   $LUMORA_CLOSER_DELAY_MS: wait this long before reporting (default 0).
//   $LUMORA_CLOSER_COUNT: the entry count written to Tarnix.ini (default "1": nothing saved).
//   $LUMORA_CLOSER_MODE: how it ends after the delay: "report" (the default) writes the finish,
//   "silent" ends without writing anything, "crash" aborts, "hang" never ends by itself,
//   "stubborn" never ends by itself and ignores SIGTERM (only SIGKILL ends it).

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
    const QByteArray earlyMode = qgetenv("LUMORA_CLOSER_MODE");
    if (earlyMode == "stubborn") std::signal(SIGTERM, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString folder = qEnvironmentVariable("LUMORA_CLOSER_FOLDER");
    if (args.size() > 1) folder = args.at(1);
    if (folder.isEmpty()) folder = app.applicationDirPath();
    const QDir dir(folder);
    const QString ini = dir.filePath(QStringLiteral("UpsConfigure.ini"));
    const QString tarnix = dir.filePath(QStringLiteral("Tarnix.ini"));

    // Each run leaves its process id, so a test can count the runs and end a closer that hangs.
    QFile runs(dir.filePath(QStringLiteral("closer-runs.txt")));
    if (runs.open(QIODevice::WriteOnly | QIODevice::Append))
        runs.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    runs.close();

    // The real closer deletes its old result file as it starts.
    QFile::remove(tarnix);

    bool ok = false;
    const int delayMs = qEnvironmentVariableIntValue("LUMORA_CLOSER_DELAY_MS", &ok);
    if (ok && delayMs > 0) QThread::msleep(static_cast<unsigned long>(delayMs));

    const QString mode = qEnvironmentVariable("LUMORA_CLOSER_MODE");
    if (mode == QLatin1String("silent")) return 0;
    if (mode == QLatin1String("crash")) std::abort();
    if (mode == QLatin1String("hang") || mode == QLatin1String("stubborn"))
        for (;;) QThread::sleep(3600);

    QString count = qEnvironmentVariable("LUMORA_CLOSER_COUNT");
    if (count.isEmpty()) count = QStringLiteral("1");

    // The finish, in the closer's order: the report key comes last, after every other result.
    lumora::WriteIni(ini, QStringLiteral("Schema"), QStringLiteral("Close"), QStringLiteral("0"));
    lumora::WriteIni(ini, QStringLiteral("Schema"), QStringLiteral("TarnixFlag"),
                     QStringLiteral("1"));
    lumora::WriteIni(tarnix, QStringLiteral("Tarnix"), QStringLiteral("Count"), count);
    if (count.toInt() > 0)
        lumora::WriteIni(ini, QStringLiteral("Schema"), QStringLiteral("SaveList"),
                         QStringLiteral("1"));
    lumora::WriteIni(ini, QStringLiteral("Schema"), QStringLiteral("ShutDown"),
                     QStringLiteral("1"));
    return 0;
}
