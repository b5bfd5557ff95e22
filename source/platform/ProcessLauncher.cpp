#include "ProcessLauncher.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "Diagnostics.h"

namespace lumora {

namespace {

// A descriptor that becomes readable when the process has ended; -1 when none can be had.
int openProcessDescriptor(qint64 pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

// Through the descriptor the signal can only reach the process it was opened for, never one that
// took its number after it ended.
bool signalThroughDescriptor(int fd, int signal) {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(signal);
    errno = ENOSYS;
    return false;
#endif
}

// Without a descriptor: the process is gone once its number is free or it is a zombie that its
// new parent has not reaped yet.
bool processHasEnded(qint64 pid) {
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype after = line.lastIndexOf(')');
    return after >= 0 && line.size() > after + 2 && line.at(after + 2) == 'Z';
}

}  // namespace

struct DetachedProcessLauncher::Running {
    ProgramId id = 0;
    qint64 pid = 0;
    int fd = -1;
    QObject* watch = nullptr;
};

DetachedProcessLauncher::DetachedProcessLauncher() : watches_(new QObject) {}

DetachedProcessLauncher::~DetachedProcessLauncher() {
    delete watches_;
    for (Running* r : std::as_const(running_)) {
        if (r->fd >= 0) ::close(r->fd);
        delete r;
    }
}

ProcessLauncher::ProgramId DetachedProcessLauncher::startDetached(const QString& program,
                                                                  const QStringList& arguments,
                                                                  EndedHandler onEnded) {
    // Only an absolute path: nothing is looked up in PATH and no shell parses the command.
    if (!QFileInfo(program).isAbsolute()) return 0;
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) return 0;

    auto* running = new Running;
    running->id = ++lastId_;
    running->pid = pid;
    running->fd = openProcessDescriptor(pid);
    const bool goneAlready = running->fd < 0 && errno == ESRCH;
    running_.append(running);
    const auto ended = [this, running, onEnded] {
        running_.removeOne(running);
        if (running->fd >= 0) ::close(running->fd);
        running->watch->deleteLater();
        delete running;
        if (onEnded) onEnded();
    };

    if (running->fd >= 0) {
        auto* watch = new QSocketNotifier(qintptr(running->fd), QSocketNotifier::Read, watches_);
        running->watch = watch;
        QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, ended] {
            watch->setEnabled(false);
            ended();
        });
    } else {
        // Already gone (and reaped) before it could be watched, or a kernel without process
        // descriptors: look whether it still runs.
        if (!goneAlready)
            qCInfo(lcCloser) << "Watching" << program << "(pid" << pid << ") by polling";
        auto* watch = new QTimer(watches_);
        running->watch = watch;
        watch->setInterval(goneAlready ? 0 : 100);
        QObject::connect(watch, &QTimer::timeout, watch, [watch, pid, ended] {
            if (!processHasEnded(pid)) return;
            watch->stop();
            ended();
        });
        watch->start();
    }
    return running->id;
}

bool DetachedProcessLauncher::sendSignal(ProgramId program, int signal) {
    for (Running* r : std::as_const(running_)) {
        if (r->id != program) continue;
        if (r->fd >= 0) return signalThroughDescriptor(r->fd, signal);
        return ::kill(pid_t(r->pid), signal) == 0;
    }
    return false;
}

}  // namespace lumora
