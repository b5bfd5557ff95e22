// Installs the build into a temporary prefix, as a user would, both ways, and runs the installed
// monitor.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using lumora::test::eventTexts;
using lumora::test::SerialUpsSim;
using lumora::test::TempFolder;
using lumora::test::waitFor;

namespace {

struct Finished {
    int exitCode = -1;
    QString output;
};

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());  // nobody at a terminal answers
    p.start(program, arguments);
    if (!p.waitForFinished(120'000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("did not end")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAll())};
}

QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The command of an entry's Exec key, its quotes taken off.
QString execOf(const QString& entry) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Exec=\"([^\"]*)\"$"),
                                                         QRegularExpression::MultilineOption)
                                          .match(entry);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

// A source folder of its own holding scripts/install as it is, whose setup and build steps find
// everything done: the build of this test is the one it installs.
QString copyOfTheInstallScript(const TempFolder& source) {
    const QDir top(source.path());
    if (!top.mkpath(QStringLiteral("scripts"))) return {};
    const QString script = top.filePath(QStringLiteral("scripts/install"));
    if (!QFile::copy(QStringLiteral(LUMORA_SOURCE_DIR "/scripts/install"), script)) return {};
    const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(script, executable);
    for (const char* step : {"scripts/setup", "scripts/build"}) {
        QFile stub(top.filePath(QString::fromLatin1(step)));
        if (!stub.open(QIODevice::WriteOnly) || stub.write("#!/bin/sh\nexit 0\n") < 0) return {};
        stub.setPermissions(executable);
    }
    return script;
}

// Both ways of installing: cmake --install alone (the autostart entry under the prefix) and
// scripts/install as a user runs it, its question about the udev rule answered by an input that
// is closed. Either way the installed monitor's first start, without a settings file, writes its
// first-run settings and watches the UPS over USB.
TEST(Install, LaysOutTheProgramAndItsEntriesAndTheInstalledMonitorWatchesUsbAtOnce) {
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "scripts/install" : "cmake --install");
        TempFolder prefix, home, source, runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DESTDIR", "LUMORA_AUTOSTART_DIR", "LUMORA_PREFIX",
                                 "XDG_CONFIG_HOME", "LUMORA_UPS_SIM_SOCKET"})
            env.remove(QString::fromLatin1(name));
        QString root = prefix.path();
        QString autostart = prefix.file(QStringLiteral("etc/xdg/autostart"));
        Finished install;
        if (script) {
            root = home.file(QStringLiteral(".local"));
            autostart = home.file(QStringLiteral(".config/autostart"));
            env.insert(QStringLiteral("HOME"), home.path());
            env.insert(QStringLiteral("LUMORA_BUILD_DIR"), QStringLiteral(LUMORA_BUILD_DIR));
            const QString installer = copyOfTheInstallScript(source);
            ASSERT_FALSE(installer.isEmpty());
            install = run(installer, {}, env);
        } else {
            install = run(QStringLiteral(LUMORA_CMAKE),
                          {"--install", LUMORA_BUILD_DIR, "--prefix", prefix.path()}, env);
        }
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

        // The program folder: both programs, the USB library, the help page with its pictures,
        // the udev rule, and room for the settings and records.
        const QDir folder(root + QStringLiteral("/lib/lumora"));
        for (const char* program : {"Lumora", "close"})
            EXPECT_TRUE(QFileInfo(folder.filePath(program)).isExecutable()) << program;
        for (const char* file :
             {"liborv.so", "Lumora.html", "pictures/lumora.svg", "pictures/PicAcFail.svg"})
            EXPECT_TRUE(QFileInfo::exists(folder.filePath(file))) << file;
        EXPECT_EQ(read(folder.filePath("60-lumora-ups.rules")),
                  read(QStringLiteral(LUMORA_SOURCE_DIR "/orv/60-lumora-ups.rules")));
        EXPECT_TRUE(QFileInfo(folder.path()).isWritable());
        // Nowhere under a user's prefix does udev read a rule: none is put there.
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/lib/udev")));
        // The help page's pictures and its links within the page all lead somewhere.
        const QString help = read(folder.filePath("Lumora.html"));
        QRegularExpressionMatchIterator refs =
            QRegularExpression(QStringLiteral("(src|href)=\"([^\"]+)\"")).globalMatch(help);
        int pictures = 0;
        while (refs.hasNext()) {
            const QString ref = refs.next().captured(2);
            if (ref.startsWith('#')) {
                EXPECT_TRUE(help.contains("id=\"" + ref.mid(1) + "\"")) << ref.toStdString();
            } else {
                ++pictures;
                EXPECT_TRUE(QFileInfo::exists(folder.filePath(ref))) << ref.toStdString();
            }
        }
        EXPECT_GT(pictures, 0);
        EXPECT_TRUE(QFileInfo::exists(root + "/share/icons/hicolor/scalable/apps/lumora.svg"));
        EXPECT_EQ(QFileInfo(root + QStringLiteral("/bin/lumora")).canonicalFilePath(),
                  QFileInfo(folder.filePath("Lumora")).canonicalFilePath());

        // The menu entry and the autostart entry: valid, and starting the installed monitor.
        const QString menu = root + QStringLiteral("/share/applications/lumora.desktop");
        const QString session = QDir(autostart).filePath(QStringLiteral("lumora.desktop"));
        for (const QString& entry : {menu, session}) {
            ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
            const Finished valid = run(QStringLiteral("desktop-file-validate"), {entry}, env);
            EXPECT_EQ(valid.exitCode, 0) << valid.output.toStdString();
            EXPECT_TRUE(valid.output.trimmed().isEmpty()) << valid.output.toStdString();
            EXPECT_EQ(execOf(read(entry)), folder.filePath("Lumora")) << entry.toStdString();
        }
        if (script) {
            EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral(".local/etc"))));
            // No answer is no: the rule stays where it is, and the way to put it in place is
            // given word for word.
            const QString asRoot = ::getuid() == 0 ? QString() : QStringLiteral("sudo ");
            const QString commands =
                QStringLiteral(
                    "To let Lumora open a UPS on USB, run:\n"
                    "  %1install -m 0644 %2 /etc/udev/rules.d/60-lumora-ups.rules\n"
                    "  %1udevadm control --reload\n"
                    "  %1udevadm trigger --action=change --subsystem-match=usb "
                    "--subsystem-match=hidraw\n")
                    .arg(asRoot, folder.filePath("60-lumora-ups.rules"));
            // (A machine that has the rule in place already is told so, and asked nothing.)
            const QString system = QStringLiteral("/etc/udev/rules.d/60-lumora-ups.rules");
            if (read(system) == read(folder.filePath("60-lumora-ups.rules")))
                EXPECT_TRUE(install.output.endsWith("is in place: " + system + "\n"));
            else
                EXPECT_TRUE(install.output.endsWith(commands)) << install.output.toStdString();
        }

        // The first start, with no settings file, as the menu entry starts it, a UPS on USB.
        ASSERT_FALSE(QFileInfo::exists(folder.filePath("UpsConfigure.ini")));
        SerialUpsSim ups;
        ASSERT_TRUE(
            ups.start(runtime.file("ups-sim.log"), runtime.file("pty"), runtime.file("ups.sock")))
            << qPrintable(ups.error());
        QProcessEnvironment monitorEnv = lumora::test::monitorEnvironment(runtime.path(), {});
        monitorEnv.insert(QStringLiteral("LUMORA_UPS_SIM_SOCKET"), runtime.file("ups.sock"));
        QProcess monitor;
        monitor.setProcessEnvironment(monitorEnv);
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(execOf(read(menu)), {});
        ASSERT_TRUE(monitor.waitForStarted(10'000));
        EXPECT_TRUE(waitFor([&] { return eventTexts(folder.path()).contains("Program Start"); }));
        // Watched over USB: the status polls reach the UPS.
        EXPECT_TRUE(waitFor([&] { return ups.log().contains("usb CmdOutput 1 "); }))
            << ups.log().toStdString();
        const QString ini = folder.filePath("UpsConfigure.ini");
        EXPECT_EQ(lumora::ReadIni(ini, "Mscomm", "ComboPort", ""), "5");
        EXPECT_EQ(lumora::ReadIni(ini, "AlarmMessage", "NormalMessage", ""), "UPS is  Normal !");
        EXPECT_EQ(lumora::ReadIni(ini, "AlarmMessage", "BatteryTime", ""), "10");
        EXPECT_EQ(lumora::ReadIni(ini, "DataRecord", "HistoryZiLiao", ""), "1");
        EXPECT_TRUE(waitFor([&] { return eventTexts(folder.path()).contains("UPS is Connect"); }));
        lumora::test::stopProcess(monitor);
        EXPECT_EQ(eventTexts(folder.path()).value(0), "Program Start");
        EXPECT_EQ(eventTexts(folder.path()).count("Program End"), 1);
    }
}

// udev reads its rules from the system's folders: cmake --install to the prefix /usr puts the
// rule into /usr/lib/udev/rules.d (here under DESTDIR, so that nothing reaches the machine).
TEST(Install, TheUdevRuleGoesWhereUdevReadsItForTheSystemPrefix) {
    TempFolder destdir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LUMORA_AUTOSTART_DIR"));
    env.insert(QStringLiteral("DESTDIR"), destdir.path());
    const Finished install =
        run(QStringLiteral(LUMORA_CMAKE), {"--install", LUMORA_BUILD_DIR, "--prefix", "/usr"}, env);
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    const QString rule = read(QStringLiteral(LUMORA_SOURCE_DIR "/orv/60-lumora-ups.rules"));
    ASSERT_FALSE(rule.isEmpty());
    EXPECT_EQ(read(destdir.file(QStringLiteral("usr/lib/udev/rules.d/60-lumora-ups.rules"))), rule);
    EXPECT_EQ(read(destdir.file(QStringLiteral("usr/lib/lumora/60-lumora-ups.rules"))), rule);
    EXPECT_TRUE(
        QFileInfo::exists(destdir.file(QStringLiteral("etc/xdg/autostart/lumora.desktop"))));
}
