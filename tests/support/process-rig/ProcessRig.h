#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumora::test {

// A program of the build's program folder ($LUMORA_PROGRAM_DIR, else the build's own).
QString builtProgram(const QString& name);
// Copies a program with its permissions; false when it could not.
bool installProgram(const QString& from, const QString& to);
// Copies built programs into a program folder of a test, as an installation would.
bool installPrograms(const QString& folder, const QStringList& names);

// Installs the monitor and liborv.so in a program folder, with orv-sim.conf pointing the library at
// ups-sim's socket; false when it could not.
bool installMonitorOnSimulator(const QString& folder, const QString& usbSocket);

// The environment for the monitor under test: offscreen, its runtime folder, and a system bus that
// is the given private one (or none at all), so that no test can reach the machine's logind.
QProcessEnvironment monitorEnvironment(const QString& runtimeFolder, const QString& systemBus);

// Every row of a query on a record file of the folder, columns joined with "|", read-only so the
// running monitor is not disturbed; empty while the file is missing.
QStringList recordRows(const QString& folder, const QString& file, const QString& sql);
// The text part of every event line, oldest first.
QStringList eventTexts(const QString& folder);

// The commands that ups-sim's log says the UPS received, each with what the UPS made of it, without
// the time: serial-command Shutdown "S02", usb CmdOutput 4 TestTenSeconds ack "",
// usb Cmdtest "S02R9999\r" Shutdown; a command the UPS did not take reads Refused.
QList<QByteArray> upsCommands(const QByteArray& log);

// Ends a program as the desktop would (SIGTERM), killing it if it has not ended within ms.
void stopProcess(QProcess& process, int ms = 10'000);

// Polls pred every 100 ms until it holds or ms have passed.
bool waitFor(const std::function<bool()>& pred, int ms = 30000);

// ups-sim answering the serial protocol on a pseudo-terminal, logging every byte to logFile.
class SerialUpsSim {
public:
    static constexpr int kStartMs = 10'000;

    ~SerialUpsSim();
    // Starts it and learns the pty path; false (with the reason in error()) when it did not. With
    // a socket path it also serves the USB library there.
    bool start(const QString& logFile, const QString& ptyFile, const QString& usbSocket = {});
    QString ptyPath() const { return ptyPath_; }
    QString error() const { return error_; }
    // Runs one script line; false when ups-sim did not accept it.
    bool script(const QByteArray& line);
    QByteArray log() const;
    void stop();

private:
    QByteArray nextLine();

    QProcess process_;
    QString logFile_;
    QString ptyPath_;
    QString error_;
};

}  // namespace lumora::test
