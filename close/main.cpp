// close: empties the user's desktop before the monitor powers the computer off, and reports
// when it is done. It maps no window of its own.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>

#include "CloserEngine.h"
#include "Diagnostics.h"
#include "RealClock.h"
#include "X11WindowSystem.h"

namespace {

lumora::CloserEngine* theEngine = nullptr;
int signalPipe[2] = {-1, -1};

// However the closer ends, the monitor waiting for the report must get it.
void finishAndExit() {
    if (theEngine) theEngine->finish();
    ::_exit(0);
}

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// The folder of the executable, where the monitor keeps its files. Tests that start the closer
// point it at a folder of their own.
QString programFolder() {
    const QString override = qEnvironmentVariable("LUMORA_PROGRAM_DIR");
    return override.isEmpty() ? QCoreApplication::applicationDirPath() : override;
}

// One closer at a time: the lock is held for the life of the process. It lives in the user's
// runtime folder, which only the user can write and which is there even when the program folder
// is read-only. The answer is false only while another closer holds it: a lock that cannot be
// made does not keep the applications from being closed.
bool tryTakeRunLock() {
    static int fd = -2;
    if (fd == -2) {
        fd = -1;
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty()) return true;
        const QByteArray path =
            QFile::encodeName(QDir(runtime).filePath(QStringLiteral("lumora-close.lock")));
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            qCWarning(lcCloser) << "no lock against a second closer:" << path << ::strerror(errno);
    }
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    return errno != EWOULDBLOCK;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = programFolder();
    // The monitor's files live there; a closer that made the folder anew would report into a
    // place the monitor never reads, and would save the user's documents there too.
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "close: the program folder %s is missing; nothing was closed\n",
                     QFile::encodeName(folder).constData());
        return 2;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
    }

    lumora::RealClock clock;
    lumora::X11WindowSystem windows;
    windows.setMonitorProgram(QDir(folder).filePath(QStringLiteral("Lumora")));
    lumora::CloserEngine engine(clock, windows, folder);
    engine.setRunLock(tryTakeRunLock);
    theEngine = &engine;
    QObject::connect(&engine, &lumora::CloserEngine::finished, [] { ::_exit(0); });

    if (signalPipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { finishAndExit(); });
    }

    lumora::X11WindowSystem::setConnectionLostHandler(finishAndExit);
    QString error;
    if (!windows.connect(&error)) {
        qCWarning(lcCloser) << "cannot reach the desktop:" << error;
        engine.reportAtOnce();
        return app.exec();
    }
    // Whatever the server tells (a window mapped, gone, given the keyboard) may end a wait.
    auto* xSocket = new QSocketNotifier(windows.connectionSocket(), QSocketNotifier::Read, &app);
    QObject::connect(xSocket, &QSocketNotifier::activated, [&windows, &clock] {
        windows.pollChanges();
        clock.wake();
    });

    engine.start();
    return app.exec();
}
