// The built monitor on an X server of its own that goes away under it.

#include <gtest/gtest.h>

#include <QProcess>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using lumora::test::eventTexts;
using lumora::test::TempFolder;
using lumora::test::waitFor;

namespace {

// Xvfb on a display number it picks itself; empty when it could not start.
QString startXServer(QProcess& x) {
    x.start(QStringLiteral("Xvfb"),
            {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    if (!x.waitForStarted(10000)) return {};
    QByteArray number;
    while (!number.contains('\n') && x.waitForReadyRead(10000)) number += x.readAll();
    number = number.trimmed();
    return number.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(number);
}

}  // namespace

// The session's X server ends (the user logs out, the server crashes): the monitor takes the
// exit item's road, as on SIGTERM.
TEST(LumoraX11Process, ALostXConnectionWritesProgramEnd) {
    QProcess x;
    const QString display = startXServer(x);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";

    TempFolder dir, runtime;
    lumora::WriteIni(dir.ini(), "Mscomm", "ComboPort", "1");
    lumora::WriteIni(dir.ini(), "Mscomm", "ComDevice1", dir.file("no-port"));
    ASSERT_TRUE(lumora::test::installPrograms(dir.path(), {QStringLiteral("Lumora")}));
    QProcessEnvironment env =
        lumora::test::monitorEnvironment(runtime.path(), "unix:path=" + runtime.file("no-bus"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    QProcess lumora;
    lumora.setProcessEnvironment(env);
    lumora.setProcessChannelMode(QProcess::ForwardedChannels);
    lumora.start(dir.file(QStringLiteral("Lumora")), {});
    ASSERT_TRUE(lumora.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return eventTexts(dir.path()).contains("Program Start"); }));

    x.kill();
    x.waitForFinished(10000);
    ASSERT_TRUE(lumora.waitForFinished(20000));
    EXPECT_EQ(lumora.exitStatus(), QProcess::NormalExit);
    const QStringList events = eventTexts(dir.path());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last(), "Program End");
    EXPECT_EQ(events.count("Program End"), 1);
    EXPECT_EQ(lumora::ReadIni(dir.ini(), "Mscomm", "Apprun", ""), "0");
}
