// ups-sim: plays a UPS for the monitor. It answers the serial protocol on a pseudo-terminal
// (whose path is the first line on standard output) and the USB library's calls on a Unix
// socket, and takes script lines from a file and from standard input.

#include <fcntl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "CommandLog.h"
#include "PtyEndpoint.h"
#include "RealClock.h"
#include "ScriptCommand.h"
#include "ScriptRunner.h"
#include "UpsModel.h"
#include "UsbSocketServer.h"

namespace {

// Carries signals into the event loop: onSignal() writes to end 1 and main() watches end 0. It is
// global because a signal handler receives no context pointer. The pipe must exist before the
// handlers are installed, or the write would go to descriptor -1.
int signalPipe[2] = {-1, -1};

// Can interrupt the program at any point, so it does nothing beyond write(), which is
// async-signal-safe. The result can be dropped: if the non-blocking pipe is full, the bytes
// already in it wake the notifier.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Writes to standard error because standard output carries the device path; main() returns the 2
// as its exit status.
int fail(const QString& message) {
    std::fprintf(stderr, "ups-sim: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ups-sim"));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Plays a UPS on a pseudo-terminal (serial protocol) and a Unix socket (USB library).\n"
        "Script lines (file and standard input), one per line:\n"
        "  utility fail|ok, battery low|ok, boost on|off, bypass on|off, fault on|off,\n"
        "  standby on|off, selftest on|off, shutdown on|off, beeper on|off, sensor on|off,\n"
        "  kind 1|2, answer on|off, cr on|off (replies end with a carriage return or not),\n"
        "  garbage N, truncate N, delay MS, wait MS, quit,\n"
        "  statusline|identityline|ratingline BYTES|off (that reply exactly on the serial\n"
        "    line; over USB up to its first \\r, or all of it without one, zero bytes\n"
        "    dropped; escapes \\r \\n \\s \\xHH),\n"
        "  set input|fault|output|load|frequency|battery|temperature NUMBER,\n"
        "  set rated-voltage|rated-current|rated-battery|rated-frequency NUMBER,\n"
        "  set maker|model|version TEXT"));
    options.addHelpOption();
    const QCommandLineOption socketOption(QStringLiteral("socket"),
                                          QStringLiteral("Serve the USB library on this socket."),
                                          QStringLiteral("path"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Log every command received to this file."),
                                       QStringLiteral("file"));
    const QCommandLineOption ptyFileOption(
        QStringLiteral("pty-file"), QStringLiteral("Also write the serial device path here."),
        QStringLiteral("file"));
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("Run the script lines of this file."),
                                          QStringLiteral("file"));
    const QCommandLineOption kindOption(QStringLiteral("kind"),
                                        QStringLiteral("USB device kind, 1 or 2 (default 1)."),
                                        QStringLiteral("kind"), QStringLiteral("1"));
    options.addOptions({socketOption, logOption, ptyFileOption, scriptOption, kindOption});
    options.process(app);

    // The USB server keeps references to clock, ups and log, so these are declared before it and,
    // as locals are destroyed in reverse order, outlive it.
    lumora::RealClock clock;
    lumora::sim::UpsModel ups(clock);
    // Goes through the script's own kind command, so the option is checked by the same code as a
    // script line. Without --kind this runs "kind 1".
    if (const auto step =
            lumora::sim::runScriptLine(ups, QStringLiteral("kind ") + options.value(kindOption));
        !step.ok)
        return fail(step.error);

    lumora::sim::CommandLog log(clock);
    QString error;
    if (!log.open(options.value(logOption), &error)) return fail("log: " + error);

    lumora::sim::PtyEndpoint serial(ups, log);
    if (!serial.open(&error)) return fail("pseudo-terminal: " + error);

    lumora::sim::UsbSocketServer usb(ups, clock, log);
    if (options.isSet(socketOption) && !usb.listen(options.value(socketOption), &error))
        return fail("socket: " + error);

    if (options.isSet(ptyFileOption)) {
        // QSaveFile writes to a temporary file and renames it in commit(), so a reader does not
        // see a half-written path.
        QSaveFile file(options.value(ptyFileOption));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(serial.slavePath().toLocal8Bit() + '\n') < 0 || !file.commit())
            return fail("pty file: " + file.errorString());
    }
    // The path file is complete before the first line appears, so a reader of either finds it.
    std::printf("%s\n", qPrintable(serial.slavePath()));
    // Standard output is normally block-buffered when it is a pipe, so without the flush a parent
    // process waiting for the path could wait until exit.
    std::fflush(stdout);

    // SIGTERM and SIGINT end the event loop, so the socket file is removed on the way out.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return fail(QStringLiteral("pipe"));
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    const auto quit = [] { QCoreApplication::exit(0); };
    // Each source feeds a runner of its own, but both change the same ups, so a line from one can
    // override a setting made by the other.
    lumora::sim::ScriptRunner fileScript(ups, log, quit);
    lumora::sim::ScriptRunner inputScript(ups, log, quit);

    QByteArray stdinBuffer;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A descriptor at end of file stays readable, so a notifier left enabled would fire again
        // and again.
        if (n <= 0) {
            // End of input: the simulator keeps playing the UPS until it is told to stop.
            stdinNotifier.setEnabled(false);
            return;
        }
        stdinBuffer.append(buffer, n);
        qsizetype end;
        // A read can stop anywhere in a line: after "kind 2\nwai" the loop feeds "kind 2" and
        // keeps "wai" for the next read. Decoding a whole line at a time also keeps a multi-byte
        // UTF-8 character from being split between two reads.
        while ((end = stdinBuffer.indexOf('\n')) >= 0) {
            inputScript.feed(QString::fromUtf8(stdinBuffer.first(end)));
            stdinBuffer.remove(0, end + 1);
        }
    });

    if (options.isSet(scriptOption)) {
        QFile script(options.value(scriptOption));
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text))
            return fail("script: " + script.errorString());
        // A final newline yields one more, empty line: "kind 2\nbeeper on\n" is fed as "kind 2",
        // "beeper on" and "". The whole file is handed to the runner before the event loop starts.
        const QList<QByteArray> lines = script.readAll().split('\n');
        for (const QByteArray& line : lines) fileScript.feed(QString::fromUtf8(line));
    }

    // Socket clients, standard input and the signal pipe are served from here on; the steps above
    // only registered them.
    return app.exec();
}
