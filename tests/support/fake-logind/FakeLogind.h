#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lumora::test {

class PrivateBus;

// Runs the stand-in logind (the program fake-logind) on a private bus and reads back the calls
// it received. The process is ended when the object goes.
class FakeLogind {
public:
    struct Answers {
        QString canPowerOff = QStringLiteral("yes");
        QString replyForm = QStringLiteral("text");  // "text", "number" or "none"
        bool powerOffFails = false;
        int powerOffRefusals = 0;
    };

    FakeLogind() = default;
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    // Starts the stand-in and waits until it owns org.freedesktop.login1.
    bool start(const PrivateBus& bus, const Answers& answers, QString* error);
    void stop();
    // The calls received so far, one entry each, e.g. "CanPowerOff", "PowerOff interactive=false"
    // ("PowerOff interactive=false refused" for a refused one).
    QStringList calls() const;

private:
    QTemporaryDir folder_;
    QProcess process_;
};

}  // namespace lumora::test
