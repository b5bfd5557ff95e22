// Installs the build into a temporary prefix, as a user would, and runs the installed monitor.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TempFolder.h"

using lumora::test::eventTexts;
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

// Both ways of installing: cmake --install alone (the autostart entry under the prefix) and as
// scripts/install runs it, with the autostart entry in the user's own autostart folder.
TEST(Install, LaysOutTheProgramAndItsEntriesAndTheInstalledMonitorRuns) {
    for (const bool perUser : {false, true}) {
        SCOPED_TRACE(perUser ? "per user" : "prefix only");
        TempFolder prefix, config, runtime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DESTDIR"));
        env.remove(QStringLiteral("LUMORA_AUTOSTART_DIR"));
        const QString autostart = perUser ? config.file(QStringLiteral("autostart"))
                                          : prefix.file(QStringLiteral("etc/xdg/autostart"));
        if (perUser) env.insert(QStringLiteral("LUMORA_AUTOSTART_DIR"), autostart);

        const Finished install =
            run(QStringLiteral(LUMORA_CMAKE),
                {"--install", LUMORA_BUILD_DIR, "--prefix", prefix.path()}, env);
        ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

        // The program folder: both programs, the USB library, the help page with its pictures,
        // and room for the settings and records.
        const QDir folder(prefix.file(QStringLiteral("lib/lumora")));
        for (const char* program : {"Lumora", "close"})
            EXPECT_TRUE(QFileInfo(folder.filePath(program)).isExecutable()) << program;
        for (const char* file :
             {"liborv.so", "Lumora.html", "pictures/lumora.svg", "pictures/PicAcFail.svg"})
            EXPECT_TRUE(QFileInfo::exists(folder.filePath(file))) << file;
        EXPECT_TRUE(QFileInfo(folder.path()).isWritable());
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
        EXPECT_TRUE(QFileInfo::exists(
            prefix.file(QStringLiteral("share/icons/hicolor/scalable/apps/lumora.svg"))));
        EXPECT_EQ(QFileInfo(prefix.file(QStringLiteral("bin/lumora"))).canonicalFilePath(),
                  QFileInfo(folder.filePath("Lumora")).canonicalFilePath());

        // The menu entry and the autostart entry: valid, and starting the installed monitor.
        const QString menu = prefix.file(QStringLiteral("share/applications/lumora.desktop"));
        const QString session = QDir(autostart).filePath(QStringLiteral("lumora.desktop"));
        for (const QString& entry : {menu, session}) {
            ASSERT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();
            const Finished valid = run(QStringLiteral("desktop-file-validate"), {entry}, env);
            EXPECT_EQ(valid.exitCode, 0) << valid.output.toStdString();
            EXPECT_TRUE(valid.output.trimmed().isEmpty()) << valid.output.toStdString();
            EXPECT_EQ(execOf(read(entry)), folder.filePath("Lumora")) << entry.toStdString();
        }
        if (perUser) {
            EXPECT_FALSE(QFileInfo::exists(prefix.file(QStringLiteral("etc"))));
        }

        // The monitor started as the menu entry starts it keeps its records in its folder.
        lumora::WriteIni(folder.filePath("UpsConfigure.ini"), "Mscomm", "ComboPort", "1");
        lumora::WriteIni(folder.filePath("UpsConfigure.ini"), "Mscomm", "ComDevice1",
                         prefix.file(QStringLiteral("no-port")));
        QProcess monitor;
        monitor.setProcessEnvironment(lumora::test::monitorEnvironment(runtime.path(), {}));
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start(execOf(read(menu)), {});
        ASSERT_TRUE(monitor.waitForStarted(10'000));
        EXPECT_TRUE(waitFor([&] { return eventTexts(folder.path()).contains("Program Start"); }));
        lumora::test::stopProcess(monitor);
        EXPECT_EQ(eventTexts(folder.path()).value(0), "Program Start");
        EXPECT_EQ(eventTexts(folder.path()).count("Program End"), 1);
    }
}
