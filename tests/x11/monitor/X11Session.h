#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QString>

#include "ProcessRig.h"
#include "TempFolder.h"

// Xlib last: its macros (Bool, Status, ...) would break the headers above.
#include "XView.h"

namespace lumora::test {

// A session on the X server of the tests (DISPLAY): a runtime folder of its own, no system bus
// (nothing can reach the machine's logind), openbox as the window manager and no system tray.
// The processes a test starts in processes_ are ended after it.
class X11SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.remove("QT_QPA_PLATFORM");
        env_.insert("XDG_RUNTIME_DIR", runtime_.path());
        env_.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + runtime_.file("no-bus"));
    }
    void TearDown() override {
        for (QProcess* p : {&monitor_, &windowManager_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(10'000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    // openbox runs its start-up command once it manages windows.
    void startWindowManager() {
        const QString ready = runtime_.file("wm.ready");
        windowManager_.setProcessEnvironment(env_);
        windowManager_.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
        ASSERT_TRUE(windowManager_.waitForStarted(10'000));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }, 15'000));
    }

    TempFolder runtime_, folder_;
    QProcessEnvironment env_;
    QProcess windowManager_, monitor_;
};

}  // namespace lumora::test
