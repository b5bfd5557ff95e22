#pragma once

#include <QByteArray>
#include <QFile>

namespace lumora {
class Clock;
}

namespace lumora::sim {

// The simulator's record of everything it was sent and answered, one line per event with a
// local timestamp, written through at once so that a test can read it while the simulator runs:
//   2026-03-07T15:05:00.123 serial-in "S2\r      "
class CommandLog {
public:
    explicit CommandLog(const Clock& clock) : clock_(clock) {}
    // An empty path logs nothing.
    bool open(const QString& path, QString* error);
    void write(const QByteArray& line);

private:
    const Clock& clock_;
    QFile file_;
};

}  // namespace lumora::sim
