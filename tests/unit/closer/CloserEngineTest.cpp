#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "CategoryMessages.h"
#include "CloserEngine.h"
#include "FakeWindowSystem.h"
#include "IniFile.h"
#include "TempFolder.h"
#include "VirtualClock.h"

namespace lumora {
namespace {

using test::CategoryMessages;
using test::FakeWindowSystem;
using App = FakeWindowSystem::App;
using Kind = FakeWindowSystem::Kind;

// Records every write in order, then makes it.
class RecordingEngine : public CloserEngine {
public:
    using CloserEngine::CloserEngine;
    QStringList writes;  // "<file name> [section] key=value"

protected:
    void write(const QString& file, const QString& section, const QString& key,
               const QString& value) override {
        writes.append(
            QStringLiteral("%1 [%2] %3=%4").arg(QFileInfo(file).fileName(), section, key, value));
        CloserEngine::write(file, section, key, value);
    }
};

// A closer of its own on a desktop of its own, for one case of a table.
struct Desk {
    test::TempFolder folder;
    VirtualClock clock;
    FakeWindowSystem windows{clock};
    RecordingEngine engine{clock, windows, folder.path()};

    // Starts the closer and lets it run until it has finished, or 200 s have passed.
    void run() {
        engine.start();
        for (int i = 0; i < 2000 && !engine.isFinished(); ++i) clock.advance(100);
    }
    QString tarnix(const char* section, const char* key) {
        return ReadIni(folder.file("Tarnix.ini"), section, key, QStringLiteral("<none>"));
    }
};

class CloserEngineTest : public ::testing::Test {
protected:
    CloserEngineTest() : windows(clock), engine(clock, windows, folder.path()) {
        engine.setRandomSource([this] { return draws.isEmpty() ? 4711 : draws.takeFirst(); });
    }

    // Starts the closer and lets it run until it has finished (or the time is up).
    void run(qint64 upTo = 200000) {
        engine.start();
        for (qint64 t = 0; t < upTo && !engine.isFinished(); t += 100) clock.advance(100);
    }
    QString tarnix(const QString& section, const QString& key) {
        return ReadIni(folder.file("Tarnix.ini"), section, key, QStringLiteral("<none>"));
    }
    QString schema(const QString& key) {
        return ReadIni(folder.ini(), QStringLiteral("Schema"), key, QStringLiteral("<none>"));
    }
    QString savePath(int n) {
        return folder.path() + QStringLiteral("/Save/SaveClose") + QString::number(n);
    }

    test::TempFolder folder;
    VirtualClock clock;
    FakeWindowSystem windows;
    RecordingEngine engine;
    QList<int> draws;
};

TEST_F(CloserEngineTest, EachKindOfApplicationEndsAsItShould) {
    const WindowId monitor = windows.add(QStringLiteral("Lumora"), App::Refuses);
    windows.setMonitorProgram(windows.window(monitor).program);
    const WindowId quick = windows.add(QStringLiteral("Notes"), App::ClosesAtOnce);
    const WindowId saver = windows.add(QStringLiteral("Draw"), App::SavesOnEnter);
    windows.window(saver).knownFile = folder.file("drawing.svg");
    const WindowId editor = windows.add(QStringLiteral("Editor - untitled"), App::SaveAs);
    const WindowId stubborn = windows.add(QStringLiteral("Stubborn"), App::Refuses);

    run();
    ASSERT_TRUE(engine.isFinished());

    EXPECT_FALSE(windows.exists(quick));
    EXPECT_TRUE(windows.window(quick).keys.isEmpty());
    EXPECT_FALSE(windows.exists(saver));
    EXPECT_TRUE(QFile::exists(folder.file("drawing.svg")));
    EXPECT_FALSE(windows.exists(editor));
    EXPECT_TRUE(QFile::exists(savePath(4711)));
    // The stubborn window was asked three times and never got a key.
    EXPECT_TRUE(windows.exists(stubborn));
    EXPECT_EQ(windows.window(stubborn).closeRequests, 3);
    EXPECT_TRUE(windows.window(stubborn).keys.isEmpty());

    // One saved document: entry 1 complete, entry 2 the scratch entry.
    EXPECT_EQ(tarnix("Tarnix", "Count"), "2");
    EXPECT_EQ(tarnix("Tarnix", "1"), "Editor - untitled");
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), savePath(4711));
    EXPECT_EQ(tarnix("Date", "1"), "2026-03-07");
    EXPECT_EQ(tarnix("Time", "1").size(), 8);
    EXPECT_EQ(tarnix("temp123456", "1"), QString::number(editor));
    EXPECT_EQ(tarnix("Tarnix", "2"), "Stubborn");
    EXPECT_EQ(windows.window(monitor).closeRequests, 0);
    EXPECT_EQ(tarnix("SaveAppFileName", "2"), "<none>");
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_EQ(schema("TarnixFlag"), "1");
    EXPECT_EQ(schema("SaveList"), "1");
    EXPECT_EQ(schema("Close"), "0");
}

TEST_F(CloserEngineTest, AWindowThatClosesAtOnceGetsNoKeyAndAZeroExistenceAnswer) {
    const WindowId quick = windows.add(QStringLiteral("Notes"), App::ClosesAtOnce);
    run();
    EXPECT_TRUE(windows.window(quick).keys.isEmpty());
    EXPECT_EQ(tarnix("temp123456", "1"), "0");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "1");
    EXPECT_EQ(schema("SaveList"), "1");
    EXPECT_EQ(schema("ShutDown"), "1");
}

TEST_F(CloserEngineTest, TheRunEndsWhenNoWindowIsLeftToAsk) {
    struct Case {
        const char* name;
        QList<QString> titles;  // Refusing windows, bottom of the stack first
        Kind firstKind;
        int passes;  // activations seen in the log
    };
    const QList<Case> cases = {
        {"a refusing window is asked three times", {"Word"}, Kind::Normal, 3},
        {"only the desktop", {"Desktop"}, Kind::Desktop, 0},
        {"only the task bar", {"Panel"}, Kind::Dock, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        QList<WindowId> ids;
        for (const QString& t : c.titles)
            ids.append(d.windows.add(t, App::Refuses, ids.isEmpty() ? c.firstKind : Kind::Normal));
        if (c.firstKind != Kind::Normal) d.windows.setActive(ids[0]);
        d.run();
        ASSERT_TRUE(d.engine.isFinished());
        // Well before the bound: the run does not wait for windows that will not go.
        EXPECT_LT(d.clock.now(), 60000);
        EXPECT_EQ(d.windows.log.filter(QStringLiteral("activate")).size(), c.passes);
        EXPECT_EQ(ReadIni(d.folder.ini(), "Schema", "ShutDown"), "1");
        if (c.firstKind != Kind::Normal) {
            // Only the count: no window entry at all.
            EXPECT_EQ(d.tarnix("Tarnix", "1"), "<none>");
            EXPECT_EQ(d.tarnix("Tarnix", "Count"), "1");
        }
    }
}

TEST_F(CloserEngineTest, AWindowThatTakesNoFocusIsStillAskedAndTheRunGoesOn) {
    const WindowId editor = windows.add(QStringLiteral("Editor"), App::SaveAs);
    const WindowId eyes = windows.add(QStringLiteral("xeyes"), App::ClosesAtOnce);
    windows.window(eyes).takesFocus = false;
    const WindowId stubborn = windows.add(QStringLiteral("Gauge"), App::Refuses);
    windows.window(stubborn).takesFocus = false;
    run();
    ASSERT_TRUE(engine.isFinished());
    EXPECT_FALSE(windows.exists(eyes));
    EXPECT_FALSE(windows.exists(editor));
    EXPECT_TRUE(QFile::exists(savePath(4711)));
    EXPECT_EQ(tarnix("Tarnix", "1"), "Editor");
    // Asked to close, passed over for keys.
    EXPECT_EQ(windows.window(stubborn).closeRequests, 3);
    EXPECT_TRUE(windows.window(stubborn).keys.isEmpty());
}

TEST_F(CloserEngineTest, AnUntitledWindowIsAskedLikeAnyOther) {
    const WindowId untitled = windows.add(QString(), App::ClosesAtOnce);
    const WindowId editor = windows.add(QStringLiteral("Editor"), App::SaveAs);
    run();
    EXPECT_FALSE(windows.exists(untitled));
    EXPECT_FALSE(windows.exists(editor));
    EXPECT_EQ(tarnix("Tarnix", "1"), "Editor");
    EXPECT_EQ(tarnix("Tarnix", "2"), "");
}

TEST_F(CloserEngineTest, TheMonitorsWindowsAreKnownByTheirProgramNotByTheirTitle) {
    const WindowId editor = windows.add(QStringLiteral("Editor"), App::SaveAs);
    const WindowId strangers[] = {
        windows.add(QStringLiteral("Lumora"), App::ClosesAtOnce),
        windows.add(QStringLiteral("Wendrel"), App::ClosesAtOnce),
        windows.add(QStringLiteral("lumora"), App::ClosesAtOnce),
    };
    // The main window and the manual-shutdown and self-test windows, all captioned "Lumora", on
    // top, and one more of the monitor under another caption.
    QList<WindowId> monitor;
    for (const char* title : {"Lumora", "Lumora", "Lumora", "UPS settings"}) {
        monitor.append(windows.add(QString::fromLatin1(title), App::Refuses));
        windows.window(monitor.last()).program = 1;
    }
    windows.setMonitorProgram(1);
    run();
    ASSERT_TRUE(engine.isFinished());
    EXPECT_FALSE(windows.exists(editor));
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), savePath(4711));
    for (WindowId w : strangers) EXPECT_FALSE(windows.exists(w));
    for (WindowId w : monitor) {
        EXPECT_EQ(windows.window(w).closeRequests, 0);
        EXPECT_TRUE(windows.window(w).keys.isEmpty());
    }
    EXPECT_TRUE(windows.log.filter(QStringLiteral("activate %1").arg(monitor[0])).isEmpty());
}

TEST_F(CloserEngineTest, EachWaitEndsWhenTheProgramHasAnswered) {
    // A program that takes 300 ms for each answer, as real editors do.
    const WindowId editor = windows.add(QStringLiteral("Editor"), App::SaveAs);
    windows.window(editor).reactionMs = 300;
    run();
    const QStringList expected = {
        "0 minimize all",
        "401 activate 10",  // 200 + 200 after start; then each pass follows at once
        "401 close 10",     // it has the keyboard at once
        "1001 enter 11",    // its prompt came 300 ms after the request; 300 ms for the dialog
        QStringLiteral("1601 type 12 %1").arg(savePath(4711)),  // Save As 300 ms after the Enter
        "2101 enter 12",                                        // 500 after typing
        "2401 release keys",  // the file came 300 ms after the Enter
    };
    EXPECT_EQ(windows.log, expected);
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), savePath(4711));
    // The save is listed after its file has appeared, every part of it together.
    const QStringList& w = engine.writes;
    EXPECT_EQ(w.indexOf("Tarnix.ini [Date] 1=2026-03-07") + 2,
              w.indexOf(QStringLiteral("Tarnix.ini [SaveAppFileName] 1=%1").arg(savePath(4711))));
}

TEST_F(CloserEngineTest, ThePassesWaitsAreBoundsForASlowProgram) {
    struct Case {
        const char* name;
        qint64 reactionMs;
        bool saved;
    };
    const Case cases[] = {
        {"answers within the bound", 2000, true},
        {"answers after the bound", 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        const WindowId slow = d.windows.add(QStringLiteral("Slow"), App::SaveAs);
        d.windows.window(slow).reactionMs = c.reactionMs;
        d.run();
        ASSERT_TRUE(d.engine.isFinished());
        EXPECT_EQ(d.tarnix("SaveAppFileName", "1") != "<none>", c.saved);
        const QString close = d.windows.log.filter(QStringLiteral(" close ")).value(0);
        const QString enter = d.windows.log.filter(QStringLiteral(" enter ")).value(0);
        if (c.saved) {
            // The prompt's Enter follows its arrival, not a fixed wait.
            EXPECT_EQ(enter.section(u' ', 0, 0).toLongLong() -
                          close.section(u' ', 0, 0).toLongLong(),
                      c.reactionMs + 300);
        } else {
            // A prompt that comes after the bound is not answered blindly by a later pass: that
            // pass cancels it and asks again, and never sends it Enter.
            EXPECT_TRUE(enter.isEmpty()) << enter.toStdString();
            EXPECT_GE(d.windows.log.filter(QStringLiteral(" escape ")).size(), 1);
            EXPECT_EQ(d.windows.window(slow).closeRequests, CloserEngine::kMaxCloseRequests);
        }
    }
}

TEST_F(CloserEngineTest, FourteenUnsavedWindowsAreAllSavedWithinTheRun) {
    QList<WindowId> editors;
    for (int i = 0; i < 14; ++i) {
        editors.append(windows.add(QStringLiteral("Editor %1").arg(i + 1), App::SaveAs));
        windows.window(editors.last()).reactionMs = 600;
    }
    for (int i = 0; i < 14; ++i) draws.append(100 + i);
    run();
    ASSERT_TRUE(engine.isFinished());
    for (WindowId e : editors) EXPECT_FALSE(windows.exists(e));
    EXPECT_EQ(tarnix("Tarnix", "Count"), "15");
    for (int i = 1; i <= 14; ++i)
        EXPECT_TRUE(QFile::exists(tarnix("SaveAppFileName", QString::number(i).toLatin1())))
            << i;
    // Far from the bound: a program that answers in 0.6 s costs about 3 s, not 10.
    EXPECT_LT(clock.now(), 60000);
}

TEST_F(CloserEngineTest, ADialogLeftOpenIsCancelledAndNeverTakenForTheSavePrompt) {
    struct Case {
        const char* name;
        bool escapeCancels;
        bool closeCancels;
        bool saved;
    };
    const Case cases[] = {
        {"Escape cancels it", true, false, true},
        {"only its own close request cancels it", false, true, true},
        {"nothing cancels it", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        d.engine.setRandomSource([] { return 4711; });
        const WindowId editor = d.windows.add(QStringLiteral("Editor"), App::SaveAs);
        d.windows.window(editor).reactionMs = 300;
        const WindowId open = d.windows.leaveDialogOpen(editor, QStringLiteral("Open"));
        d.windows.window(open).escapeCancels = c.escapeCancels;
        d.windows.window(open).closeCancels = c.closeCancels;
        d.run();
        ASSERT_TRUE(d.engine.isFinished());

        const QString saved = d.folder.file("Save/SaveClose4711");
        EXPECT_EQ(QFile::exists(saved), c.saved);
        EXPECT_EQ(d.windows.exists(editor), !c.saved);
        EXPECT_EQ(d.tarnix("SaveAppFileName", "1"), c.saved ? saved : QStringLiteral("<none>"));
        // The dialog the user left open got Escape at most: never Enter, never the path.
        const QString keys = d.windows.window(open).keys;
        EXPECT_FALSE(keys.contains(u'\n'));
        EXPECT_FALSE(keys.contains(QStringLiteral("SaveClose")));
        EXPECT_TRUE(keys.startsWith(QStringLiteral("<esc>")));
    }
}

TEST_F(CloserEngineTest, ASaveThatLandsLateIsStillListed) {
    struct Case {
        const char* name;
        bool moreWindowsAfter;
    };
    for (const Case& c : {Case{"while other windows are still to do", true},
                          Case{"after the last window has gone", false}}) {
        SCOPED_TRACE(c.name);
        Desk d;
        QList<int> numbers = {7, 8};
        d.engine.setRandomSource([&numbers] { return numbers.takeFirst(); });
        // Bottom of the stack first: the slow writer is on top and goes first.
        if (c.moreWindowsAfter) {
            d.windows.add(QStringLiteral("Editor"), App::SaveAs);
            d.windows.add(QStringLiteral("Notes"), App::ClosesAtOnce);
        }
        const WindowId slow = d.windows.add(QStringLiteral("Writer"), App::SaveAs);
        d.windows.window(slow).saveMs = 1500;  // after the 1 s the pass waits for its file
        d.run();
        ASSERT_TRUE(d.engine.isFinished());

        EXPECT_EQ(d.tarnix("Tarnix", "1"), "Writer");
        EXPECT_EQ(d.tarnix("SaveAppFileName", "1"), d.folder.file("Save/SaveClose7"));
        EXPECT_EQ(d.tarnix("Date", "1"), "2026-03-07");
        if (c.moreWindowsAfter) {
            EXPECT_EQ(d.tarnix("Tarnix", "2"), "Editor");
            EXPECT_EQ(d.tarnix("SaveAppFileName", "2"), d.folder.file("Save/SaveClose8"));
        }
        const QString count = c.moreWindowsAfter ? "3" : "2";
        EXPECT_EQ(d.tarnix("Tarnix", "Count"), count);
        // The result is written after the late save has been seen, and the report last.
        const QStringList& writes = d.engine.writes;
        const qsizetype late = writes.indexOf(
            "Tarnix.ini [SaveAppFileName] 1=" + d.folder.file("Save/SaveClose7"));
        ASSERT_GE(late, 0);
        EXPECT_LT(late, writes.indexOf("Tarnix.ini [Tarnix] Count=" + count));
        EXPECT_EQ(writes.last(), "UpsConfigure.ini [Schema] ShutDown=1");
    }
}

TEST_F(CloserEngineTest, ACloserThatFindsAnotherAtWorkWaitsForItsEnd) {
    struct Case {
        const char* name;
        qint64 otherEndsAt;  // -1: never
    };
    for (const Case& c : {Case{"the other ends after 30 s", 30000}, Case{"the other never ends", -1}}) {
        SCOPED_TRACE(c.name);
        Desk d;
        d.engine.setRandomSource([] { return 4711; });
        d.engine.setRunLock([&] { return c.otherEndsAt >= 0 && d.clock.now() >= c.otherEndsAt; });
        d.folder.write("Tarnix.ini", "[Tarnix]\nCount=2\n");  // the other closer's result
        const WindowId editor = d.windows.add(QStringLiteral("Editor"), App::SaveAs);
        qint64 doneAt = -1;
        QObject::connect(&d.engine, &CloserEngine::finished, [&] { doneAt = d.clock.now(); });
        d.engine.start();

        // While the other works this one touches nothing: no window, no file.
        d.clock.advance(29000);
        EXPECT_TRUE(d.engine.isWaitingForAnotherCloser());
        EXPECT_TRUE(d.windows.log.isEmpty());
        EXPECT_TRUE(d.engine.writes.isEmpty());
        EXPECT_EQ(d.folder.read("Tarnix.ini"), "[Tarnix]\nCount=2\n");

        d.clock.advance(CloserEngine::kRunLimit);
        ASSERT_TRUE(d.engine.isFinished());
        // Its own run is bounded with the wait: the monitor waits for it within its own bound.
        EXPECT_LE(doneAt, CloserEngine::kRunLimit);
        if (c.otherEndsAt >= 0) {
            EXPECT_FALSE(d.windows.exists(editor));
            EXPECT_EQ(d.tarnix("SaveAppFileName", "1"), d.folder.file("Save/SaveClose4711"));
            EXPECT_EQ(d.engine.writes.last(), "UpsConfigure.ini [Schema] ShutDown=1");
        } else {
            // Only the report: the other closer's result file is left as it is.
            EXPECT_EQ(doneAt, CloserEngine::kRunLimit);
            EXPECT_TRUE(d.windows.exists(editor));
            EXPECT_EQ(d.engine.writes, QStringList{"UpsConfigure.ini [Schema] ShutDown=1"});
            EXPECT_EQ(d.folder.read("Tarnix.ini"), "[Tarnix]\nCount=2\n");
        }
    }
}

// The list a closer finds: two saved documents and the scratch entry, with the count of its
// report or, from a closer killed before its report, without one.
QByteArray earlierList(const QString& folder, bool reported) {
    const QByteArray save = QFile::encodeName(folder) + "/Save/SaveClose";
    QByteArray text = "[Tarnix]\n1=Letter\n2=Sheet\n3=Notes\n";
    if (reported) text += "Count=3\n";
    text += "[temp123456]\n1=71\n2=72\n3=0\n[Date]\n1=2026-03-07\n2=2026-03-07\n";
    text += "[Time]\n1=10:00:01\n2=10:00:05\n";
    text += "[SaveAppFileName]\n1=" + save + "17\n2=" + save + "23\n";
    return text;
}

TEST_F(CloserEngineTest, AListIsReplacedOnlyWhenItsRunReportedAndThisCloserDidNotWaitForIt) {
    struct Case {
        const char* name;
        bool reported;  // the list holds the count of its run's report
        bool waited;    // this closer waited for another one to end
        bool desktop;   // false: the closer cannot reach the desktop and reports at once
        bool kept;
    };
    const QList<Case> cases = {
        {"an earlier shutdown's list", true, false, true, false},
        {"the list of a closer killed before its report", false, false, true, true},
        {"the list of the closer waited for", true, true, true, true},
        {"a killed closer's list, found after a wait", false, true, true, true},
        {"a killed closer's list, without a desktop", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        QDir().mkpath(d.folder.file("Save"));
        for (const char* name : {"Save/SaveClose17", "Save/SaveClose23"})
            d.folder.write(name, "saved before");
        d.folder.write("Tarnix.ini", earlierList(d.folder.path(), c.reported));
        // The first draw is a number the earlier run used.
        QList<int> draws = {17, 4711};
        d.engine.setRandomSource([&] { return draws.takeFirst(); });
        d.engine.setRunLock([&] { return !c.waited || d.clock.now() >= 5000; });
        const WindowId editor = d.windows.add(QStringLiteral("Editor"), App::SaveAs);
        if (c.desktop) {
            d.run();
        } else {
            d.engine.reportAtOnce();
            d.clock.advance(10000);
        }
        ASSERT_TRUE(d.engine.isFinished());
        EXPECT_EQ(ReadIni(d.folder.ini(), "Schema", "ShutDown"), "1");

        const int first = c.kept ? 3 : 1;  // this run's first entry
        if (c.kept) {
            // The earlier entries, untouched.
            EXPECT_EQ(d.tarnix("Tarnix", "1"), "Letter");
            EXPECT_EQ(d.tarnix("Tarnix", "2"), "Sheet");
            EXPECT_EQ(d.tarnix("temp123456", "2"), "72");
            EXPECT_EQ(d.tarnix("Time", "2"), "10:00:05");
            EXPECT_EQ(d.tarnix("SaveAppFileName", "1"), d.folder.file("Save/SaveClose17"));
            EXPECT_EQ(d.tarnix("SaveAppFileName", "2"), d.folder.file("Save/SaveClose23"));
            EXPECT_EQ(ReadIni(d.folder.ini(), "Schema", "SaveList"), "1");
        } else {
            EXPECT_EQ(d.tarnix("Tarnix", "2"), "<none>");
        }
        if (c.desktop) {
            // This run's save follows them, under a name of its own.
            EXPECT_FALSE(d.windows.exists(editor));
            const QString key = QString::number(first);
            EXPECT_EQ(d.tarnix("Tarnix", key.toLatin1().constData()), "Editor");
            EXPECT_EQ(ReadIni(d.folder.file("Tarnix.ini"), "SaveAppFileName", key),
                      d.folder.file("Save/SaveClose4711"));
            EXPECT_EQ(d.tarnix("Tarnix", "Count"), QString::number(first + 1));
        } else {
            // No pass: the count still covers what was kept.
            EXPECT_EQ(d.tarnix("Tarnix", "Count"), c.kept ? "3" : "");
        }
        EXPECT_EQ(d.folder.read("Save/SaveClose17"), "saved before");
    }
}

// A closer killed while it runs on a list it kept leaves that list as one without its report:
// the next closer keeps the earlier entries and the killed one's alike.
TEST_F(CloserEngineTest, AListKeptByAKilledCloserIsKeptAgain) {
    QDir().mkpath(folder.file("Save"));
    folder.write("Tarnix.ini", earlierList(folder.path(), true));
    draws = {100, 200};
    windows.add(QStringLiteral("Second"), App::SaveAs);
    windows.add(QStringLiteral("First"), App::SaveAs);
    {
        // It waits for the closer that wrote the list, saves one document and is killed.
        RecordingEngine killed(clock, windows, folder.path());
        killed.setRandomSource([this] { return draws.takeFirst(); });
        killed.setRunLock([this] { return clock.now() >= 1000; });
        killed.start();
        for (int i = 0; i < 600 && tarnix("SaveAppFileName", "3") == "<none>"; ++i)
            clock.advance(100);
        ASSERT_FALSE(killed.isFinished());
        EXPECT_EQ(tarnix("Tarnix", "Count"), "");
    }
    run();
    ASSERT_TRUE(engine.isFinished());
    EXPECT_EQ(tarnix("Tarnix", "Count"), "5");
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), savePath(17));
    EXPECT_EQ(tarnix("SaveAppFileName", "2"), savePath(23));
    EXPECT_EQ(tarnix("SaveAppFileName", "3"), savePath(100));
    EXPECT_EQ(tarnix("Tarnix", "3"), "First");
    EXPECT_EQ(tarnix("SaveAppFileName", "4"), savePath(200));
    EXPECT_EQ(tarnix("Tarnix", "4"), "Second");
}

TEST_F(CloserEngineTest, FinishWritesTheCompletionReportLast) {
    windows.add(QStringLiteral("Editor"), App::SaveAs);
    int done = 0;
    QObject::connect(&engine, &CloserEngine::finished, [&done] { ++done; });
    run();
    ASSERT_EQ(done, 1);
    const QStringList tail = engine.writes.mid(engine.writes.size() - 5);
    const QStringList expected = {
        "UpsConfigure.ini [Schema] Close=0",    "UpsConfigure.ini [Schema] TarnixFlag=1",
        "Tarnix.ini [Tarnix] Count=2",          "UpsConfigure.ini [Schema] SaveList=1",
        "UpsConfigure.ini [Schema] ShutDown=1",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(engine.writes.filter("ShutDown").size(), 1);
    engine.finish();  // a second way out changes nothing
    EXPECT_EQ(done, 1);
}

TEST_F(CloserEngineTest, ResultFileShapeAfterTwoSavesAndThreeClosedWindows) {
    // Top of the stack first: A, Doc 1, B, Doc 2, C.
    windows.add(QStringLiteral("C"), App::ClosesAtOnce);
    windows.add(QStringLiteral("Doc 2"), App::SaveAs);
    windows.add(QStringLiteral("B"), App::ClosesAtOnce);
    windows.add(QStringLiteral("Doc 1"), App::SaveAs);
    windows.add(QStringLiteral("A"), App::ClosesAtOnce);
    draws = {17, 17, 23};  // the second save draws a taken number and draws again
    run();
    EXPECT_EQ(tarnix("Tarnix", "Count"), "3");
    EXPECT_EQ(tarnix("Tarnix", "1"), "Doc 1");
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), savePath(17));
    EXPECT_EQ(tarnix("Tarnix", "2"), "Doc 2");
    EXPECT_EQ(tarnix("SaveAppFileName", "2"), savePath(23));
    EXPECT_EQ(tarnix("Tarnix", "3"), "C");
    EXPECT_EQ(tarnix("Date", "3"), "<none>");
}

TEST_F(CloserEngineTest, ASaveIsRecordedOnlyWhenTheFileIsInTheSaveFolderAfterwards) {
    // The application adds its own extension: still a save of the typed name.
    const WindowId withExtension = windows.add(QStringLiteral("Sheet"), App::SaveAs);
    windows.window(withExtension).saveExtension = QStringLiteral(".ods");
    // The path did not arrive as typed: the dialog goes, nothing is written.
    const WindowId failing = windows.add(QStringLiteral("Letter"), App::SaveAs);
    windows.window(failing).saveFails = true;
    draws = {40, 41, 42, 43};
    run();
    ASSERT_TRUE(engine.isFinished());
    EXPECT_TRUE(windows.exists(failing));
    EXPECT_FALSE(windows.exists(withExtension));
    EXPECT_EQ(tarnix("Tarnix", "Count"), "2");
    const QString saved = tarnix("SaveAppFileName", "1");
    EXPECT_TRUE(QFile::exists(saved + ".ods")) << saved.toStdString();
    EXPECT_EQ(tarnix("Tarnix", "1"), "Sheet");
    // However often the other was tried, it is not listed as saved.
    EXPECT_EQ(tarnix("SaveAppFileName", "2"), "<none>");
    EXPECT_EQ(tarnix("Date", "2"), "<none>");
    EXPECT_EQ(tarnix("Tarnix", "2"), "Letter");
    // The keys lent for the typing are given back after every save attempt.
    EXPECT_EQ(windows.log.filter("release keys").size(), windows.log.filter("type").size());
}

TEST_F(CloserEngineTest, ASaveNameIsNeverOneAlreadyInTheSaveFolder) {
    QDir().mkpath(folder.file("Save"));
    folder.write("Save/SaveClose5.txt", "earlier");
    folder.write("Save/SaveClose6", "earlier");
    draws = {5, 6, 5, 8};
    windows.add(QStringLiteral("Editor"), App::SaveAs);
    run();
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), savePath(8));
    EXPECT_EQ(folder.read("Save/SaveClose5.txt"), "earlier");
}

TEST_F(CloserEngineTest, TitlesAreCleanedAndCutBeforeTheyAreWritten) {
    windows.add(QStringLiteral("Report\r\nDraft") + QChar(0) + QStringLiteral("x"),
                App::ClosesAtOnce);
    windows.add(QString(300, u'T'), App::ClosesAtOnce);
    run();
    EXPECT_TRUE(
        engine.writes.contains(QStringLiteral("Tarnix.ini [Tarnix] 1=") + QString(254, u'T')));
    EXPECT_TRUE(engine.writes.contains("Tarnix.ini [Tarnix] 1=Report  Draft x"));
}

// A KDE editor's prompt has Cancel as its default button: the Enter keeps the window open with
// its work. The document is saved through the editor's own save command and its Save As, and the
// window, asked again, goes.
TEST_F(CloserEngineTest, AnEditorWhosePromptDefaultsToCancelIsSavedThroughItsSaveCommand) {
    const WindowId editor =
        windows.add(QStringLiteral("Untitled * - KWrite"), App::CancelIsDefault);
    windows.window(editor).reactionMs = 300;
    CategoryMessages messages("lumora.closer");
    run();
    ASSERT_TRUE(engine.isFinished());

    EXPECT_FALSE(windows.exists(editor));
    EXPECT_TRUE(QFile::exists(savePath(4711)));
    EXPECT_EQ(tarnix("Tarnix", "1"), "Untitled * - KWrite");
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), savePath(4711));
    EXPECT_EQ(tarnix("Tarnix", "Count"), "2");
    // The save command went to the editor's own window, once, after its prompt had gone.
    EXPECT_EQ(windows.window(editor).keys, "<save>");
    EXPECT_EQ(windows.window(editor).closeRequests, 2);
    QStringList order;
    for (const QString& event : windows.log.filter(QRegularExpression(" (enter|save|type|close) ")))
        order.append(event.section(u' ', 1, 2));
    EXPECT_EQ(order,
              QStringList({"close 10", "enter 11", "save 10", "type 12", "enter 12", "close 10"}));
    EXPECT_TRUE(messages.lines().filter("not saved").isEmpty())
        << messages.lines().join(u'\n').toStdString();
}

// A starved file chooser takes the Enter without saving and keeps the typed path in its name
// field. The closer's own Save As is given further Enters, is never cancelled as a dialog left
// open, and the save is listed; one that never takes the path is named as not saved.
TEST_F(CloserEngineTest, ASaveAsThatSwallowsTheEnterGetsAnotherAndIsNeverCancelled) {
    struct Case {
        const char* name;
        App app;
        int swallowed;
        bool saved;
    };
    const Case cases[] = {
        {"after the prompt", App::SaveAs, 2, true},
        {"after the save command", App::CancelIsDefault, 1, true},
        {"never", App::SaveAs, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        d.engine.setRandomSource([] { return 4711; });
        const WindowId editor = d.windows.add(QStringLiteral("Editor"), c.app);
        d.windows.window(editor).reactionMs = 300;
        d.windows.window(editor).enterSwallowed = c.swallowed;
        CategoryMessages messages("lumora.closer");
        d.run();
        ASSERT_TRUE(d.engine.isFinished());

        const QString saved = d.folder.file("Save/SaveClose4711");
        EXPECT_EQ(QFile::exists(saved), c.saved);
        EXPECT_EQ(d.windows.exists(editor), !c.saved);
        EXPECT_EQ(d.tarnix("SaveAppFileName", "1"), c.saved ? saved : QStringLiteral("<none>"));
        EXPECT_TRUE(d.windows.log.filter(" escape ").isEmpty())
            << d.windows.log.join(u'\n').toStdString();
        // The path was typed once; no key reached the document.
        EXPECT_EQ(d.windows.log.filter(" type ").size(), 1);
        EXPECT_FALSE(d.windows.window(editor).keys.contains(u'\n'));
        const QStringList unsaved = messages.lines().filter("not saved");
        if (c.saved) {
            EXPECT_EQ(d.windows.log.filter(" enter ").size(), 2 + c.swallowed);
            EXPECT_TRUE(unsaved.isEmpty()) << unsaved.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(unsaved.size(), 1);
            EXPECT_TRUE(unsaved[0].contains("Editor"));
        }
    }
}

TEST_F(CloserEngineTest, EveryWindowLeftOpenWithItsWorkIsNamedOnStderr) {
    const WindowId terminal = windows.add(QStringLiteral("Terminal"), App::NoDelete);
    windows.setBystander(terminal);
    windows.add(QStringLiteral("Keeps asking"), App::PromptHandsAway);
    windows.add(QStringLiteral("Stubborn"), App::Refuses);
    const WindowId editor = windows.add(QStringLiteral("Editor"), App::SaveAs);
    CategoryMessages messages("lumora.closer");
    run();
    ASSERT_TRUE(engine.isFinished());
    EXPECT_FALSE(windows.exists(editor));
    // Only the window that asked to save and is still open holds work the closer knows of.
    const QStringList unsaved = messages.lines().filter("not saved");
    ASSERT_EQ(unsaved.size(), 1) << messages.lines().join(u'\n').toStdString();
    EXPECT_TRUE(unsaved[0].contains("Keeps asking"));
    EXPECT_TRUE(windows.window(terminal).keys.isEmpty());
}

TEST_F(CloserEngineTest, KeysGoOnlyToADialogOfTheWindowBeingClosed) {
    // A terminal behind the closing windows must never receive a typed path or Enter.
    const WindowId terminal = windows.add(QStringLiteral("Terminal"), App::NoDelete);
    windows.setBystander(terminal);
    windows.add(QStringLiteral("Hands focus away"), App::HandsFocusAway);
    windows.add(QStringLiteral("Prompt then away"), App::PromptHandsAway);
    windows.add(QStringLiteral("Lumora"), App::Refuses);
    run();
    ASSERT_TRUE(engine.isFinished());
    EXPECT_TRUE(windows.window(terminal).keys.isEmpty());
    EXPECT_EQ(windows.window(terminal).closeRequests, 0);
    EXPECT_EQ(windows.log.filter("type").size(), 0);
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), "<none>");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "1");
}

TEST_F(CloserEngineTest, TheRunIsBoundedAndNothingIsWrittenAfterTheFinish) {
    windows.add(QStringLiteral("Stubborn 1"), App::Refuses);
    windows.add(QStringLiteral("Stubborn 2"), App::Refuses);
    int done = 0;
    qint64 doneAt = -1;
    QObject::connect(&engine, &CloserEngine::finished, [&] {
        ++done;
        doneAt = clock.now();
    });
    engine.setRunLimit(10000);
    engine.start();
    clock.advance(CloserEngine::kRunLimit + 10000);
    ASSERT_EQ(done, 1);
    // The bound fires in the middle of a pass's wait; that pass does nothing more.
    EXPECT_EQ(doneAt, 10000);
    EXPECT_EQ(engine.writes.last(), "UpsConfigure.ini [Schema] ShutDown=1");
    const QString lastEvent = windows.log.last();
    const qsizetype writes = engine.writes.size();
    clock.advance(60000);
    EXPECT_EQ(engine.writes.size(), writes);
    EXPECT_EQ(windows.log.last(), lastEvent);
}

TEST_F(CloserEngineTest, WindowsAreClosedEvenWhenNoResultCanBeWritten) {
    // Folders where the result file and the settings file should be: every write fails.
    QDir().mkpath(folder.file("Tarnix.ini"));
    QDir().mkpath(folder.ini());
    const WindowId quick = windows.add(QStringLiteral("Notes"), App::ClosesAtOnce);
    const WindowId editor = windows.add(QStringLiteral("Editor"), App::SaveAs);
    run();
    ASSERT_TRUE(engine.isFinished());
    EXPECT_FALSE(windows.exists(quick));
    EXPECT_FALSE(windows.exists(editor));
    EXPECT_TRUE(QFile::exists(savePath(4711)));
}

TEST_F(CloserEngineTest, ReportAtOnceClearsTheOldResultAndWritesNoSaveList) {
    folder.write("Tarnix.ini", "[Tarnix]\nCount=3\n[SaveAppFileName]\n1=/old/path\n");
    engine.reportAtOnce();
    EXPECT_EQ(tarnix("SaveAppFileName", "1"), "<none>");
    EXPECT_EQ(tarnix("Tarnix", "Count"), "");
    EXPECT_EQ(schema("SaveList"), "<none>");
    EXPECT_EQ(schema("TarnixFlag"), "1");
    EXPECT_EQ(schema("ShutDown"), "1");
    EXPECT_TRUE(QFileInfo(folder.file("Save")).isDir());
}

}  // namespace
}  // namespace lumora
