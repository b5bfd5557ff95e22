// The monitor under a window manager without a system tray (openbox alone), on a real X server:
// after the grace time for a tray its main window is on the screen with the note beside it, and a
// tray that comes after that gets the icon.

#include "IniFile.h"
#include "X11Session.h"

// Xlib last.
#include "ScreenLook.h"

namespace lumora::test {
namespace {

using NoTrayX11Test = X11SessionTest;

TEST_F(NoTrayX11Test, TheWindowAndTheNoteComeWhenNoTrayDoes) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager());

    ASSERT_TRUE(installPrograms(folder_.path(), {"Lumora"}));
    // No UPS: a port path where nothing is. Its failure box is the one dialog of the start.
    WriteIni(folder_.ini(), "Mscomm", "ComboPort", "1");
    WriteIni(folder_.ini(), "Mscomm", "ComDevice1", folder_.file("no-port"));
    monitor_.setProcessEnvironment(env_);
    monitor_.setProcessChannelMode(QProcess::ForwardedChannels);
    monitor_.start(folder_.file("Lumora"), {});
    ASSERT_TRUE(monitor_.waitForStarted(10'000));
    ASSERT_TRUE(waitFor([&] { return eventTexts(folder_.path()).contains("Program Start"); }));

    XView x(qgetenv("DISPLAY"));
    ASSERT_TRUE(x.ok());
    const char* normal = "_NET_WM_WINDOW_TYPE_NORMAL";
    const char* dialog = "_NET_WM_WINDOW_TYPE_DIALOG";
    ASSERT_TRUE(waitFor([&] { return x.count("Lumora", dialog) == 1; }, 5000));
    EXPECT_EQ(x.count("Lumora", normal), 0);  // the grace time for a tray

    EXPECT_TRUE(waitFor([&] { return x.count("Lumora", normal) == 1; }, 20'000));
    EXPECT_TRUE(waitFor([&] { return x.count("Lumora", dialog) == 2; }, 5000));
    EXPECT_EQ(monitor_.state(), QProcess::Running);

    // A tray that comes later announces itself, and the monitor puts its icon there.
    ScreenLook look(qgetenv("DISPLAY"));
    ASSERT_TRUE(look.ok());
    EXPECT_FALSE(look.trayIconShown());
    QProcess tray;
    tray.setProcessEnvironment(env_);
    tray.start("trayer", {});
    ASSERT_TRUE(tray.waitForStarted(10'000));
    EXPECT_TRUE(waitFor([&] { return look.trayIconShown(); }, 10'000));
    // The tests after this one run on a desktop without a tray.
    tray.terminate();
    if (!tray.waitForFinished(10'000)) tray.kill();
}

}  // namespace
}  // namespace lumora::test
