#include "ProcessLauncher.h"

#include <QFileInfo>
#include <QProcess>

namespace lumora {

bool DetachedProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
    // Only an absolute path: nothing is looked up in PATH and no shell parses the command.
    if (!QFileInfo(program).isAbsolute()) return false;
    return QProcess::startDetached(program, arguments);
}

}  // namespace lumora
