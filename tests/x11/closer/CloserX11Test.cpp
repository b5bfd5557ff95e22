// The closer against a real X server (Xvfb) with a real window manager (openbox), applications of
// our own and real editors from Debian (l3afpad, mousepad, kwrite), some starved of CPU with
// cpulimit. The waits of the closer are real here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "IniFile.h"
#include "ProcessRig.h"
#include "TarnixResult.h"
#include "TempFolder.h"

// Xlib last: its macros clash with names in the headers above.
#include "XView.h"

namespace lumora {
namespace {

using test::waitFor;
using test::XView;

class CloserX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server";
        display = qgetenv("DISPLAY");
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) p->kill();
                p->waitForFinished(5000);
            }
        }
        if (!programSubfolder.isEmpty())
            QFile::setPermissions(programDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (keyboardChanged) {
            QProcess::execute("setxkbmap",
                              {"-display", QString::fromLocal8Bit(display), "-layout", "us"});
            XView(display).setCapsLock(false);
        }
        if (windowManager) {
            windowManager->terminate();
            if (!windowManager->waitForFinished(5000)) windowManager->kill();
            windowManager->waitForFinished(5000);
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLocal8Bit(display));
        env.insert("LUMORA_PROGRAM_DIR", programDir());
        env.insert("XDG_RUNTIME_DIR", runtimeDir());
        env.remove("QT_QPA_PLATFORM");
        return env;
    }
    QProcess* start(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess* p = processes.back().get();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(10000)) << program.toStdString();
        return p;
    }
    QProcess* start(const QString& program, const QStringList& args) {
        return start(program, args, environment());
    }
    // A window of the monitor, known by its window class.
    QProcess* startMonitorWindow(const QString& log) {
        QProcessEnvironment env = environment();
        env.insert("CLOSER_TEST_APP_CLASS", "Lumora");
        return start(QStringLiteral(CLOSER_TEST_APP), {"refuses", "Lumora", folder.file(log)}, env);
    }
    void startWindowManager() {
        windowManager = std::make_unique<QProcess>();
        windowManager->setProcessEnvironment(environment());
        // openbox runs its start-up command once it manages windows; before that a window
        // mapped early may be left unmanaged.
        const QString ready = folder.file("wm.ready");
        windowManager->start(QStringLiteral("openbox"),
                             {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                              QStringLiteral("touch ") + ready});
        ASSERT_TRUE(windowManager->waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ready); }, 15000));
        XView x(display);
        ASSERT_TRUE(x.ok());
        ASSERT_TRUE(waitFor([&] { return x.windowManagerRunning(); }, 15000));
    }
    QProcess* startApp(const QString& mode, const QString& title, const QString& log,
                       const QString& known = QString()) {
        QStringList args = {mode, title, folder.file(log)};
        if (!known.isEmpty()) args.append(known);
        return start(QStringLiteral(CLOSER_TEST_APP), args);
    }
    // Starts a closer as the monitor does, its stderr kept for the test.
    QProcess* startCloser() {
        processes.push_back(std::make_unique<QProcess>());
        QProcess* closer = processes.back().get();
        closer->setProcessEnvironment(environment());
        closer->start(QStringLiteral(CLOSE_PROGRAM), {});
        EXPECT_TRUE(closer->waitForStarted(10000));
        return closer;
    }
    // Runs the closer to its end; its report must be there. Returns what it wrote on stderr.
    QString runCloser() {
        QProcess* closer = startCloser();
        EXPECT_TRUE(closer->waitForFinished(150000));
        EXPECT_EQ(schema("ShutDown"), "1");
        const QByteArray errors = closer->readAllStandardError();
        std::fputs(errors.constData(), stderr);
        return QString::fromLocal8Bit(errors);
    }
    // A real editor from Debian with the text typed into a new document and not saved; its
    // window has the keyboard. An editor that opens on a welcome page gets Ctrl+N first.
    QProcess* startEditorWithText(const QString& program, const QByteArray& text,
                                  QProcessEnvironment env, bool newDocumentFirst = false) {
        const QString home = folder.file("home");
        QDir().mkpath(home);
        env.insert("HOME", home);
        env.insert("NO_AT_BRIDGE", "1");
        env.insert("GSETTINGS_BACKEND", "memory");
        XView x(display);
        const QList<Window> before = x.clients();
        QProcess* editor = start(program, {}, env);
        if (!editor->waitForStarted(10000)) {
            ADD_FAILURE() << program.toStdString() << " is missing: scripts/setup installs it";
            return editor;
        }
        waitForClients(int(before.size()) + 1);
        // The new window has the keyboard, not an editor started before it.
        EXPECT_TRUE(waitFor(
            [&] {
                const Window active = x.activeWindow();
                return active != 0 && !before.contains(active) && !x.activeTitle().isEmpty();
            },
            15000));
        if (newDocumentFirst) {
            const QString welcome = x.activeTitle();
            x.key(XK_n, XK_Control_L);
            EXPECT_TRUE(waitFor([&] { return x.activeTitle() != welcome; }, 15000))
                << welcome.toStdString();
        }
        const QString untouched = x.activeTitle();
        x.type(text);
        // The editor marks the document as changed once it has read the keys.
        EXPECT_TRUE(waitFor([&] { return x.activeTitle() != untouched; }, 15000))
            << untouched.toStdString();
        return editor;
    }
    // The one save of the run went into Save/ with exactly the document's bytes.
    void expectSavedWithItsBytes(const QByteArray& text) {
        const QString saved = tarnix("SaveAppFileName", "1");
        EXPECT_TRUE(saved.startsWith(programDir() + "/Save/SaveClose")) << saved.toStdString();
        EXPECT_EQ(readFile(saved), text) << saved.toStdString();
        EXPECT_EQ(tarnix("Tarnix", "Count"), "2");
        EXPECT_FALSE(tarnix("Date", "1").isEmpty());
    }
    // Entry 1 went through Save As into Save/ under the recorded name.
    void expectSavedThroughSaveAs() {
        const QString saved = tarnix("SaveAppFileName", "1");
        EXPECT_TRUE(saved.startsWith(programDir() + "/Save/SaveClose")) << saved.toStdString();
        EXPECT_EQ(readFile(saved), "saved through Save As\n") << saved.toStdString();
    }
    // Save/ holds one file for each text, with exactly its bytes, and nothing else; the result
    // file lists every one of them, as entries 1 to Count - 1, and the monitor's import of the
    // closed-application list takes them all.
    void expectEveryDocumentListed(QList<QByteArray> texts) {
        const QString saveDir = programDir() + "/Save";
        QStringList inSave = QDir(saveDir).entryList(QDir::Files);
        for (QString& name : inSave) name = saveDir + "/" + name;
        QList<QByteArray> saved;
        for (const QString& path : std::as_const(inSave)) saved.append(readFile(path));
        std::sort(texts.begin(), texts.end());
        std::sort(saved.begin(), saved.end());
        EXPECT_EQ(saved, texts) << inSave.join(", ").toStdString();

        const int count = tarnix("Tarnix", "Count").toInt();
        EXPECT_EQ(count, int(texts.size()) + 1);
        QStringList listed;
        for (int k = 1; k < count; ++k) {
            const QByteArray key = QByteArray::number(k);
            listed.append(tarnix("SaveAppFileName", key.constData()));
            for (const char* section : {"Tarnix", "temp123456", "Date", "Time"})
                EXPECT_NE(tarnix(section, key.constData()), "<none>") << section << " " << k;
        }
        QStringList imported;
        for (const SavedDocument& d : readSavedDocuments(programDir() + "/Tarnix.ini"))
            imported.append(d.file);
        EXPECT_EQ(imported, listed);
        listed.sort();
        inSave.sort();
        EXPECT_EQ(listed, inSave);
    }
    void waitForClients(int count) {
        XView x(display);
        ASSERT_TRUE(waitFor([&] { return x.clientTitles().size() >= count; }, 15000))
            << x.clientTitles().join(", ").toStdString();
    }
    QString schema(const char* key) {
        return ReadIni(programDir() + "/UpsConfigure.ini", "Schema", key, QStringLiteral("<none>"));
    }
    QString tarnix(const char* section, const char* key) {
        return ReadIni(programDir() + "/Tarnix.ini", section, key, QStringLiteral("<none>"));
    }

    // The closer's program folder: the test's folder unless a test names another in it.
    QString programDir() const {
        return programSubfolder.isEmpty() ? folder.path() : folder.file(programSubfolder);
    }
    QString runtimeDir() const { return folder.file("runtime"); }
    // The file's text, read as bytes and decoded from UTF-8.
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TempFolder folder;
    QString programSubfolder;
    QByteArray display;
    bool keyboardChanged = false;
    std::unique_ptr<QProcess> windowManager;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(CloserX11Test, OneRunClosesSavesAndReports) {
    startWindowManager();
    QProcess* quick = startApp("closes", "Notes", "notes.log");
    QProcess* saver = startApp("asksave", "Drawing", "drawing.log", folder.file("known.txt"));
    QProcess* editor = startApp("saveas", "Editor", "editor.log");
    QProcess* stubborn = startApp("refuses", "Stubborn", "stubborn.log");
    QProcess* monitor = startMonitorWindow("lumora.log");
    waitForClients(5);

    QProcess* closer = start(QStringLiteral(CLOSE_PROGRAM), {});
    ASSERT_TRUE(closer->waitForFinished(150000));
    EXPECT_EQ(closer->exitCode(), 0);

    // The report, written last, and the result keys.
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("TarnixFlag"), "1");
    EXPECT_EQ(schema("SaveList"), "1");
    EXPECT_EQ(schema("Close"), "0");

    // One document went through Save As into Save/ under the recorded name.
    EXPECT_EQ(tarnix("Tarnix", "Count"), "2");
    EXPECT_EQ(tarnix("Tarnix", "1"), "Editor");
    const QString saved = tarnix("SaveAppFileName", "1");
    EXPECT_TRUE(saved.startsWith(folder.path() + "/Save/SaveClose")) << saved.toStdString();
    EXPECT_EQ(folder.read(saved.mid(folder.path().size() + 1)), "saved through Save As\n");
    EXPECT_FALSE(tarnix("Date", "1").isEmpty());
    EXPECT_FALSE(tarnix("Time", "1").isEmpty());
    EXPECT_EQ(tarnix("SaveAppFileName", "2"), "<none>");

    // The saving program saved its own file; the three programs have ended.
    EXPECT_EQ(folder.read("known.txt"), "saved by the test application\n");
    EXPECT_TRUE(quick->waitForFinished(5000));
    EXPECT_TRUE(saver->waitForFinished(5000));
    EXPECT_TRUE(editor->waitForFinished(5000));

    // The refusing window was asked, and received no key at all; the monitor's was not touched.
    EXPECT_EQ(stubborn->state(), QProcess::Running);
    EXPECT_EQ(monitor->state(), QProcess::Running);
    const QString stubbornLog = QString::fromUtf8(folder.read("stubborn.log"));
    EXPECT_TRUE(stubbornLog.contains("close-request"));
    EXPECT_FALSE(stubbornLog.contains("key")) << stubbornLog.toStdString();
    EXPECT_TRUE(folder.read("lumora.log").isEmpty());
}

TEST_F(CloserX11Test, AWindowThatTakesNoFocusDoesNotEndTheRun) {
    // xeyes never takes the keyboard: with it above an unsaved editor, the editor must still be
    // asked, and its document saved, before the report.
    startWindowManager();
    QProcess* editor = startApp("saveas", "Editor", "editor.log");
    waitForClients(1);
    QProcess* eyes = start(QStringLiteral("xeyes"), {});
    waitForClients(2);

    runCloser();
    EXPECT_TRUE(eyes->waitForFinished(5000));
    EXPECT_TRUE(editor->waitForFinished(5000));
    expectSavedThroughSaveAs();
    EXPECT_EQ(tarnix("Tarnix", "1"), "Editor");
}

TEST_F(CloserX11Test, TheMonitorsWindowsAreKnownByTheirProgramNotByTheirTitle) {
    startWindowManager();
    QProcess* editor = startApp("saveas", "Editor", "editor.log");
    waitForClients(1);
    // A stranger that happens to carry the monitor's caption is an application like any other.
    QProcess* stranger = startApp("closes", "Lumora", "stranger.log");
    waitForClients(2);
    // The monitor's windows: its main window, the manual-shutdown and self-test windows, all
    // captioned "Lumora", from the program "Lumora" beside the closer; and one known by its
    // window class alone.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CLOSER_TEST_APP), folder.file("Lumora")));
    std::vector<QProcess*> monitor;
    for (const char* log : {"main.log", "manual.log", "selftest.log"})
        monitor.push_back(start(folder.file("Lumora"), {"refuses", "Lumora", folder.file(log)}));
    monitor.push_back(startMonitorWindow("class.log"));
    waitForClients(6);

    runCloser();
    EXPECT_TRUE(stranger->waitForFinished(5000));
    EXPECT_TRUE(editor->waitForFinished(5000));
    expectSavedThroughSaveAs();
    for (QProcess* p : monitor) EXPECT_EQ(p->state(), QProcess::Running);
    for (const char* log : {"main.log", "manual.log", "selftest.log", "class.log"})
        EXPECT_TRUE(folder.read(log).isEmpty()) << log;
    EXPECT_EQ(tarnix("Tarnix", "1"), "Editor");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "2");
}

TEST_F(CloserX11Test, TheSavePathArrivesExactlyOnAnyKeyboard) {
    // A program folder whose name the keyboard may not carry, typed on keyboards whose first
    // layout is not Latin and with Caps Lock on; the lock is put back afterwards.
    struct Case {
        const char* layout;
        bool capsLock;
    };
    startWindowManager();
    keyboardChanged = true;
    int run = 0;
    for (const Case c :
         {Case{"us", true}, Case{"de", true}, Case{"ru,us", false}, Case{"gr,us", true}}) {
        SCOPED_TRACE(c.layout);
        // Every letter, both cases: more characters than a keyboard has spare keys.
        programSubfolder =
            QStringLiteral("%1/Über the quick brown fox jumps over THE LAZY DOG").arg(++run);
        ASSERT_TRUE(QDir().mkpath(programDir()));
        ASSERT_EQ(QProcess::execute("setxkbmap", {"-display", QString::fromLocal8Bit(display),
                                                  "-layout", c.layout}),
                  0);
        XView x(display);
        x.setCapsLock(c.capsLock);
        QProcess* editor = startApp("saveas", "Editor", QStringLiteral("editor%1.log").arg(run));
        waitForClients(1);

        runCloser();
        EXPECT_TRUE(editor->waitForFinished(5000));
        expectSavedThroughSaveAs();
        EXPECT_EQ(tarnix("Tarnix", "Count"), "2");
        EXPECT_EQ(x.capsLocked(), c.capsLock);
        x.setCapsLock(false);
    }
}

// The user left the editor's Open dialog up: the closer must not take it for the save prompt
// (typing the save path into it opens nothing and saves nothing). It cancels the dialog first,
// then asks the editor to close and saves the document.
TEST_F(CloserX11Test, AnOpenDialogLeftUpIsNotTakenForTheSavePrompt) {
    startWindowManager();
    const QByteArray text = "lumora keeps this text\nline two 42\n";
    QProcess* editor = startEditorWithText(QStringLiteral("mousepad"), text, environment());
    ASSERT_FALSE(HasFailure());
    XView x(display);
    const QString editorTitle = x.activeTitle();
    x.key(XK_o, XK_Control_L);
    waitForClients(2);
    ASSERT_TRUE(waitFor([&] { return x.activeTitle() != editorTitle; }, 15000));
    const QString dialogTitle = x.activeTitle();

    runCloser();
    EXPECT_TRUE(editor->waitForFinished(10000));
    expectSavedWithItsBytes(text);
    EXPECT_EQ(tarnix("Tarnix", "1"), editorTitle);
    EXPECT_FALSE(x.clientTitles().contains(dialogTitle));
}

// The editor writes its file 1.5 s after the final Enter, later than the pass waits for it: the
// save is still listed, and the closer does not call it unsaved.
TEST_F(CloserX11Test, ASaveThatLandsLateIsRecorded) {
    startWindowManager();
    QProcessEnvironment env = environment();
    env.insert("LD_PRELOAD", QStringLiteral(SLOW_SAVE_PRELOAD));
    env.insert("LUMORA_SLOW_SAVE_MS", "1500");
    const QByteArray text = "written late but written\n";
    QProcess* editor = startEditorWithText(QStringLiteral("l3afpad"), text, env);
    ASSERT_FALSE(HasFailure());

    const QString errors = runCloser();
    EXPECT_TRUE(editor->waitForFinished(10000));
    expectSavedWithItsBytes(text);
    EXPECT_FALSE(errors.contains("not saved")) << errors.toStdString();
}

// kwrite's close prompt ("Save Documents": Save, Discard, Cancel) has Cancel as its default
// button, so the Enter that answers other editors' prompts keeps the window open with its text.
// The document must still reach Save/ and the list.
TEST_F(CloserX11Test, AKdeEditorsDocumentIsSavedAndListed) {
    startWindowManager();
    const QByteArray text = "kwrite keeps this text\nline two 42\n";
    QProcess* editor = startEditorWithText(QStringLiteral("kwrite"), text, environment(), true);
    ASSERT_FALSE(HasFailure());
    const QString editorTitle = XView(display).activeTitle();

    const QString errors = runCloser();
    EXPECT_TRUE(editor->waitForFinished(10000));
    expectSavedWithItsBytes(text);
    EXPECT_EQ(tarnix("Tarnix", "1"), editorTitle);
    EXPECT_FALSE(errors.contains("not saved")) << errors.toStdString();
}

// On battery in an outage the machine is often this busy: an editor that gets a sliver of the
// CPU shows its prompt and its Save As late, and its file chooser can take the path's Enter
// without saving, keeping the path in its name field. The closer's own Save As must not be
// cancelled as a dialog left open; the document must reach Save/ and the list.
TEST_F(CloserX11Test, AStarvedEditorsDocumentIsSavedAndListed) {
    struct Case {
        const char* editor;
        const char* cpuPercent;
    };
    startWindowManager();
    for (const Case c : {Case{"mousepad", "10"}, Case{"l3afpad", "2"}}) {
        SCOPED_TRACE(c.editor);
        programSubfolder = QString::fromLatin1(c.editor);
        ASSERT_TRUE(QDir().mkpath(programDir()));
        const QByteArray text = QByteArray("starved ") + c.editor + " keeps this\nline two 42\n";
        QProcess* editor = startEditorWithText(QString::fromLatin1(c.editor), text, environment());
        ASSERT_FALSE(HasFailure());
        start(QStringLiteral("cpulimit"),
              {"-l", c.cpuPercent, "-p", QString::number(editor->processId())});

        const QString errors = runCloser();
        EXPECT_TRUE(editor->waitForFinished(30000));
        expectSavedWithItsBytes(text);
        EXPECT_FALSE(errors.contains("not saved")) << errors.toStdString();
    }
}

TEST_F(CloserX11Test, WithoutAWindowManagerItReportsAtOnce) {
    folder.write("Tarnix.ini", "[Tarnix]\nCount=2\n[SaveAppFileName]\n1=/old\n");
    QProcess* closer = start(QStringLiteral(CLOSE_PROGRAM), {});
    ASSERT_TRUE(closer->waitForFinished(15000));
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("TarnixFlag"), "1");
    EXPECT_EQ(schema("SaveList"), "<none>");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "");
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), "<none>");
}

TEST_F(CloserX11Test, WithoutADisplayItReportsAtOnce) {
    display = ":4095";  // no server there
    QProcess* closer = start(QStringLiteral(CLOSE_PROGRAM), {});
    ASSERT_TRUE(closer->waitForFinished(15000));
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("TarnixFlag"), "1");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "");
}

TEST_F(CloserX11Test, TerminatedCloserStillReports) {
    startWindowManager();
    startApp("refuses", "Stubborn", "stubborn.log");
    waitForClients(1);
    QProcess* closer = start(QStringLiteral(CLOSE_PROGRAM), {});
    ASSERT_TRUE(waitFor([&] { return tarnix("Tarnix", "1") == "Stubborn"; }, 20000));
    closer->terminate();
    ASSERT_TRUE(closer->waitForFinished(10000));
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("TarnixFlag"), "1");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "1");
}

// A new shutdown road or a hand start runs a second closer while the first still saves: the
// second waits for the first, and its run adds to the first one's list rather than replacing it.
TEST_F(CloserX11Test, TwoClosersAtOnceListEveryDocumentEitherSaved) {
    startWindowManager();
    const QList<QByteArray> texts = {"first document\n", "second document\n", "third document\n"};
    std::vector<QProcess*> editors;
    for (int i = 0; i < texts.size(); ++i) {
        const QString program = i == 1 ? QStringLiteral("mousepad") : QStringLiteral("l3afpad");
        editors.push_back(startEditorWithText(program, texts[i], environment()));
        ASSERT_FALSE(HasFailure());
    }

    QProcess* first = startCloser();
    ASSERT_FALSE(waitFor([&] { return first->state() == QProcess::NotRunning; }, 500));
    QProcess* second = startCloser();
    ASSERT_TRUE(first->waitForFinished(150000));
    ASSERT_TRUE(second->waitForFinished(150000));
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("SaveList"), "1");
    for (QProcess* editor : editors) EXPECT_TRUE(editor->waitForFinished(10000));
    expectEveryDocumentListed(texts);
}

// A closer killed outright (no report, its list without a Count) leaves the documents it saved
// listed; the next closer saves the rest and lists them after those.
TEST_F(CloserX11Test, TheListOfAKilledCloserIsKeptByTheNext) {
    startWindowManager();
    const QList<QByteArray> texts = {"saved before the kill\n", "saved after it\n",
                                     "saved after it too\n"};
    std::vector<QProcess*> editors;
    for (const QByteArray& text : texts) {
        editors.push_back(startEditorWithText(QStringLiteral("l3afpad"), text, environment()));
        ASSERT_FALSE(HasFailure());
    }

    QProcess* killed = startCloser();
    ASSERT_TRUE(waitFor([&] { return tarnix("SaveAppFileName", "1") != "<none>"; }, 60000));
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(10000));
    ASSERT_EQ(tarnix("Tarnix", "Count"), "<none>");
    ASSERT_EQ(schema("ShutDown"), "<none>");

    runCloser();
    for (QProcess* editor : editors) EXPECT_TRUE(editor->waitForFinished(10000));
    expectEveryDocumentListed(texts);
}

TEST_F(CloserX11Test, AReadOnlyProgramFolderStillHasItsWindowsClosed) {
    // Nothing can be written in the program folder: not the lock, not the result, not the
    // report. (Folders stand where the files should be, so that this holds for root as well.)
    programSubfolder = QStringLiteral("read-only");
    for (const char* name : {"UpsConfigure.ini", "Tarnix.ini", "close.lock", "Save"})
        ASSERT_TRUE(QDir().mkpath(programDir() + "/" + name));
    QFile::setPermissions(programDir(), QFile::ReadOwner | QFile::ExeOwner);
    startWindowManager();
    QProcess* quick = startApp("closes", "Notes", "notes.log");
    QProcess* saver = startApp("asksave", "Drawing", "drawing.log", folder.file("known.txt"));
    waitForClients(2);

    QProcess* closer = start(QStringLiteral(CLOSE_PROGRAM), {});
    ASSERT_TRUE(closer->waitForFinished(60000));
    EXPECT_TRUE(quick->waitForFinished(5000));
    EXPECT_TRUE(saver->waitForFinished(5000));
    EXPECT_EQ(folder.read("known.txt"), "saved by the test application\n");
}

TEST_F(CloserX11Test, ALostDisplayStillReports) {
    // A server of its own that the test can take away.
    QProcess server;
    server.start(QStringLiteral("Xvfb"),
                 {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(
        waitFor([&] { return server.waitForReadyRead(100) || server.canReadLine(); }, 15000));
    display = ":" + server.readLine().trimmed();
    startWindowManager();
    startApp("refuses", "Stubborn", "stubborn.log");
    waitForClients(1);
    QProcess* closer = start(QStringLiteral(CLOSE_PROGRAM), {});
    ASSERT_TRUE(waitFor([&] { return tarnix("Tarnix", "1") == "Stubborn"; }, 20000));

    server.kill();
    server.waitForFinished(5000);
    ASSERT_TRUE(closer->waitForFinished(15000));
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "1");
}

}  // namespace
}  // namespace lumora
