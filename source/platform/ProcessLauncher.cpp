#include "ProcessLauncher.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>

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

}  // namespace

DetachedProcessLauncher::DetachedProcessLauncher() : watches_(new QObject) {}

DetachedProcessLauncher::~DetachedProcessLauncher() {
    delete watches_;
}

bool DetachedProcessLauncher::startDetached(const QString& program, const QStringList& arguments,
                                            EndedHandler onEnded) {
    // Only an absolute path: nothing is looked up in PATH and no shell parses the command.
    if (!QFileInfo(program).isAbsolute()) return false;
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) return false;
    if (!onEnded) return true;

    const int fd = openProcessDescriptor(pid);
    if (fd < 0) {
        if (errno == ESRCH) {
            // Already gone (and reaped) before it could be watched.
            QTimer::singleShot(0, watches_, onEnded);
        } else {
            qCWarning(lcCloser) << "Cannot watch" << program << "(pid" << pid
                                << "):" << qt_error_string(errno);
        }
        return true;
    }
    auto* watch = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, watches_);
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, fd, onEnded] {
        watch->setEnabled(false);
        ::close(fd);
        watch->deleteLater();
        onEnded();
    });
    return true;
}

}  // namespace lumora
