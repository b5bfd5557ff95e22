/*
 * Lets tests run real programs as child processes: it copies them into a test folder, builds their
 * environment, waits for conditions and reads what they leave in SQLite record files and logs.
 * SerialUpsSim talks to ups-sim over standard input and output. Its start() takes the first output
 * line as the pty path, and script() then pairs each line sent with the next line that comes back,
 * so start() must have succeeded before script() is used.
 */
#include "ProcessRig.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <csignal>

namespace lumora::test {

QString builtProgram(const QString& name) {
    const QString dir =
        qEnvironmentVariable("LUMORA_PROGRAM_DIR", QStringLiteral(LUMORA_BUILD_PROGRAM_DIR));
    return QDir(dir).filePath(name);
}

bool installProgram(const QString& from, const QString& to) {
    // QFile::copy does not overwrite, so a target that already exists makes this false.
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

bool installPrograms(const QString& folder, const QStringList& names) {
    for (const QString& name : names)
        if (!installProgram(builtProgram(name), QDir(folder).filePath(name))) return false;
    return true;
}

bool installMonitorOnSimulator(const QString& folder, const QString& usbSocket) {
    if (!installPrograms(folder, {QStringLiteral("Lumora"), QStringLiteral("liborv.so")}))
        return false;
    QFile conf(QDir(folder).filePath(QStringLiteral("orv-sim.conf")));
    return conf.open(QIODevice::WriteOnly) && conf.write(usbSocket.toLocal8Bit() + '\n') > 0;
}

QProcessEnvironment monitorEnvironment(const QString& runtimeFolder, const QString& systemBus) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    // With no bus given, the variable names a socket path in the runtime folder where nothing is
    // expected to listen. Leaving it unset would let the monitor fall back to the machine's own
    // bus.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               systemBus.isEmpty()
                   ? QStringLiteral("unix:path=") + QDir(runtimeFolder).filePath("no-bus")
                   : systemBus);
    return env;
}

QStringList recordRows(const QString& folder, const QString& file, const QString& sql) {
    QStringList out;
    // The address of a local is unique among calls in progress, so calls that overlap do not share
    // a connection name.
    const QString name = QStringLiteral("rows-%1").arg(quintptr(&out));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(file));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (QFile::exists(db.databaseName()) && db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql))
                while (q.next()) {
                    QStringList columns;
                    // A NULL column becomes an empty text, so the row 3, NULL, x reads "3||x".
                    for (int i = 0; i < q.record().count(); ++i) columns << q.value(i).toString();
                    out << columns.join(u'|');
                }
        }
    }
    // The inner block has ended by now, so db and its query are gone; Qt requires that before a
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
    return out;
}

QStringList eventTexts(const QString& folder) {
    // The 23 characters cut off below are 19 of date and time plus the four blanks.
    QStringList out = recordRows(folder, QStringLiteral("EventRecord.db"),
                                 QStringLiteral("SELECT EventLine FROM record ORDER BY rowid"));
    // "yyyy-MM-dd HH:mm:ss" and four blanks stand before the event text.
    for (QString& line : out) line = line.mid(23);
    return out;
}

QList<QByteArray> upsCommands(const QByteArray& log) {
    QList<QByteArray> out;
    for (const QByteArray& line : log.split('\n')) {
        // Drops the time, which ends at the first blank: "0.5 serial-command Shutdown" has it at
        // index 3, so the text from index 4 stays. Without a blank, indexOf gives -1 and the whole
        // line stays.
        const QByteArray event = line.mid(line.indexOf(' ') + 1);
        if (event.startsWith("serial-command ") || event.startsWith("usb CmdOutput ") ||
            event.startsWith("usb Cmdtest "))
            out << event;
    }
    return out;
}

void stopProcess(QProcess& process, int ms) {
    // Needed for more than speed: processId() is 0 once the process has ended, and kill() with pid
    // 0 would signal the test's own process group.
    if (process.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(ms)) process.kill();
    process.waitForFinished(ms);
}

// Sleeps without running the event loop, so pred must not depend on signals or timers of this
// thread. The last check catches a condition met during the final sleep, and with ms at 0 pred is
// still asked once.
bool waitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (pred()) return true;
        QThread::msleep(100);
    }
    return pred();
}

SerialUpsSim::~SerialUpsSim() {
    stop();
}

bool SerialUpsSim::start(const QString& logFile, const QString& ptyFile, const QString& usbSocket) {
    logFile_ = logFile;
    process_.setProgram(QStringLiteral(UPS_SIM_PATH));
    QStringList arguments{QStringLiteral("--log"), logFile, QStringLiteral("--pty-file"), ptyFile};
    if (!usbSocket.isEmpty()) arguments << QStringLiteral("--socket") << usbSocket;
    process_.setArguments(arguments);
    process_.start();
    if (!process_.waitForStarted(kStartMs)) {
        error_ = process_.errorString();
        return false;
    }
    ptyPath_ = QString::fromLocal8Bit(nextLine());
    if (!ptyPath_.startsWith(QStringLiteral("/dev/"))) {
        error_ = QStringLiteral("no pty path from ups-sim: ") + ptyPath_;
        return false;
    }
    return true;
}

QByteArray SerialUpsSim::nextLine() {
    // One deadline covers all the waits, so output that trickles in cannot extend it. On a
    // time-out the result is empty or a partial line, which the callers reject by its text.
    QDeadlineTimer deadline(kStartMs);
    while (!process_.canReadLine() && !deadline.hasExpired())
        process_.waitForReadyRead(int(deadline.remainingTime()));
    return process_.readLine().trimmed();
}

bool SerialUpsSim::script(const QByteArray& line) {
    process_.write(line + '\n');
    // The answer must repeat the line exactly. As nextLine() trims, a line with a trailing blank
    // would never match.
    return nextLine() == "ok: " + line;
}

QByteArray SerialUpsSim::log() const {
    QFile file(logFile_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SerialUpsSim::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // Asks ups-sim to end by itself first, and kills it only if it is still running after
    // kStartMs.
    process_.write("quit\n");
    if (!process_.waitForFinished(kStartMs)) process_.kill();
    process_.waitForFinished(kStartMs);
}

}  // namespace lumora::test
