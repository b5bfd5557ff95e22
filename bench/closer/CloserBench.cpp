// How fast the closer empties a desktop full of unsaved work: N windows of a real editor, each
// with its own text typed in and not saved, on an X server of its own (Xvfb) with openbox. One
// run of `close` must save every document into Save/ with exactly its bytes; the figure is the
// run's wall time, from the start of `close` to its end (the monitor waits exactly that long
// before it powers off).
//
//   closer_bench [--windows N] [--editor PROGRAM] [--runs R] [--close PATH]
//
// Prints one line per run and the median.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "IniFile.h"
#include "ProcessRig.h"

// Xlib last: its macros clash with names in the Qt headers.
#include "XView.h"

namespace {

using lumora::test::waitFor;
using lumora::test::XView;

struct Options {
    int windows = 14;
    int runs = 1;
    QString editor = QStringLiteral("l3afpad");
    QString close = QStringLiteral(CLOSE_PROGRAM);
};

struct Result {
    bool ok = false;
    double seconds = 0;
    int savedWithBytes = 0;
    int listed = 0;
    int editorsLeft = 0;
    QString error;
};

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(3000)) p.kill();
    p.waitForFinished(3000);
}

Result runOnce(const Options& o) {
    Result r;
    QTemporaryDir work;
    const QString program = work.filePath("program");
    const QString runtime = work.filePath("runtime");
    QDir().mkpath(program);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(15000)) {
        r.error = QStringLiteral("Xvfb did not start");
        return r;
    }
    const QByteArray display = ":" + server.readLine().trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromLatin1(display));
    env.insert("HOME", work.filePath("home"));
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("NO_AT_BRIDGE", "1");
    env.insert("GSETTINGS_BACKEND", "memory");
    env.insert("LUMORA_PROGRAM_DIR", program);
    env.remove("QT_QPA_PLATFORM");
    QDir().mkpath(work.filePath("home"));

    QProcess manager;
    manager.setProcessEnvironment(env);
    const QString ready = work.filePath("wm.ready");
    manager.start(QStringLiteral("openbox"),
                  {"--sm-disable", "--startup", QStringLiteral("touch ") + ready});
    auto view = std::make_unique<XView>(display);
    XView& x = *view;
    std::vector<std::unique_ptr<QProcess>> editors;
    const auto cleanUp = [&] {
        view.reset();  // before the server goes, or Xlib ends the program
        for (auto& e : editors) stop(*e);
        stop(manager);
        stop(server);
    };
    if (!x.ok() ||
        !waitFor([&] { return QFile::exists(ready) && x.windowManagerRunning(); }, 15000)) {
        r.error = QStringLiteral("openbox did not start");
        cleanUp();
        return r;
    }

    // Each document its own text, so that a save into the wrong file shows.
    QList<QByteArray> texts;
    QList<unsigned long> typedInto;
    for (int i = 0; i < o.windows; ++i) {
        const QByteArray text = "document " + QByteArray::number(i + 1) +
                                " of the closer benchmark\nsecond line " +
                                QByteArray::number((i + 1) * 37) + "\n";
        texts << text;
        editors.push_back(std::make_unique<QProcess>());
        QProcess& e = *editors.back();
        e.setProcessEnvironment(env);
        e.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        e.setStandardErrorFile(QProcess::nullDevice());
        const qsizetype before = x.clientTitles().size();
        e.start(o.editor, {});
        // The new window, once it has the keyboard.
        if (!e.waitForStarted(10000) || !waitFor([&] {
                const unsigned long active = x.activeWindow();
                return x.clientTitles().size() > before && active != 0 &&
                       !typedInto.contains(active);
            }, 20000)) {
            r.error = o.editor + QStringLiteral(" did not come up");
            cleanUp();
            return r;
        }
        const unsigned long w = x.activeWindow();
        typedInto << w;
        const QString untouched = x.titleOf(w);
        x.type(text);
        if (!waitFor([&] { return x.titleOf(w) != untouched; }, 20000)) {
            r.error = QStringLiteral("the editor did not take the text");
            cleanUp();
            return r;
        }
    }

    QProcess closer;
    closer.setProcessEnvironment(env);
    closer.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    closer.start(o.close, {});
    const bool ended = closer.waitForStarted(10000) && closer.waitForFinished(300000);
    r.seconds = double(clock.elapsed()) / 1000.0;
    if (!ended) {
        r.error = QStringLiteral("close did not end");
        stop(closer);
        cleanUp();
        return r;
    }

    // Saved: a file in Save/ holding exactly one document's text.
    QList<QByteArray> left = texts;
    const QDir save(program + "/Save");
    for (const QString& name : save.entryList(QDir::Files)) {
        QFile f(save.filePath(name));
        if (f.open(QIODevice::ReadOnly) && left.removeOne(f.readAll())) ++r.savedWithBytes;
    }
    const QString tarnix = program + "/Tarnix.ini";
    const int count = lumora::ReadIni(tarnix, "Tarnix", "Count", "").toInt();
    for (int k = 1; k < count; ++k)
        if (!lumora::ReadIni(tarnix, "SaveAppFileName", QString::number(k), "").isEmpty())
            ++r.listed;
    for (auto& e : editors)
        if (!e->waitForFinished(1000)) ++r.editorsLeft;
    r.ok = true;
    cleanUp();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--windows") o.windows = args[i + 1].toInt();
        else if (args[i] == "--runs") o.runs = args[i + 1].toInt();
        else if (args[i] == "--editor") o.editor = args[i + 1];
        else if (args[i] == "--close") o.close = args[i + 1];
        else {
            std::fprintf(stderr, "usage: closer_bench [--windows N] [--editor PROGRAM] "
                                 "[--runs R] [--close PATH]\n");
            return 2;
        }
    }
    std::vector<double> times;
    bool allSaved = true;
    for (int run = 1; run <= o.runs; ++run) {
        const Result r = runOnce(o);
        if (!r.ok) {
            std::fprintf(stderr, "run %d: %s\n", run, qPrintable(r.error));
            return 1;
        }
        std::printf("run %d: %d %s windows: %d saved with their bytes, %d listed in Tarnix.ini, "
                    "%d editors left open; close took %.1f s\n",
                    run, o.windows, qPrintable(o.editor), r.savedWithBytes, r.listed,
                    r.editorsLeft, r.seconds);
        std::fflush(stdout);
        times.push_back(r.seconds);
        allSaved = allSaved && r.savedWithBytes == o.windows && r.listed == o.windows;
    }
    std::sort(times.begin(), times.end());
    std::printf("median of %d runs: %.1f s; every document saved: %s\n", o.runs,
                times[times.size() / 2], allSaved ? "yes" : "no");
    return allSaved ? 0 : 1;
}
