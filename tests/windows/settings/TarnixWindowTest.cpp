/*
 * Runs the saved-documents window against a temporary folder and a clock that moves only when told
 * to, and checks what it shows, what it stores and which ini keys it resets. A test first sets the
 * Schema keys, then writes a Tarnix.ini result file or puts rows straight into the database, and
 * only then opens the window. Opening resets SaveList; the import waits for the clock to advance
 * 100, and resets TarnixFlag. Results are read back through the grid's model, the ini file and a
 * second store on the same database, so the view and the stored rows are checked separately.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <memory>

#include "IniFile.h"
#include "TarnixStore.h"
#include "TarnixWindow.h"
#include "TempFolder.h"
#include "VirtualClock.h"

namespace lumora {
namespace {

// The window and the helpers share state only through files in the folder, so a test can close the
// window and open another to see what persisted. Each test gets a new fixture, hence an empty
// folder.
class TarnixWindowTest : public ::testing::Test {
protected:
    // No time passes here, so the caller can look at the window as it is before the import.
    std::unique_ptr<TarnixWindow> open() {
        auto w = std::make_unique<TarnixWindow>(clock, folder.path());
        w->show();
        return w;
    }
    // Opens the list and lets its one-shot import run.
    std::unique_ptr<TarnixWindow> openAndImport() {
        auto w = open();
        clock.advance(100);
        return w;
    }
    // ASSERT_TRUE compiles only in a function returning void; the same holds for addRows.
    void setSchema(const char* key, const char* value) {
        ASSERT_TRUE(writeIniValue(folder.ini(), "Schema", key, value));
    }
    QString schema(const char* key) { return ReadIni(folder.ini(), "Schema", key, "<none>"); }
    // The default date is older than those the tests import, so these rows count as the oldest.
    // They all share one date and time, and the purge test expects the lower numbers to go first.
    void addRows(int n, const QString& date = QStringLiteral("2026-01-01")) {
        TarnixStore store(folder.file("TarnixRecord.db"));
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(store.add({date, "08:00:00", "old", QStringLiteral("/old/%1").arg(i)}));
    }
    int storedRows() {
        TarnixStore store(folder.file("TarnixRecord.db"));
        return store.rowCount();
    }
    // The grid is found by class and object name, so renaming the widget in the window breaks the
    // lookup.
    static QAbstractItemModel* grid(TarnixWindow& w) {
        return w.findChild<QTableView*>("MSFlexGrid1")->model();
    }
    // In the grid, column 1 is the time, 2 the title and 3 the saved file.
    static QStringList column(TarnixWindow& w, int c) {
        QStringList out;
        QAbstractItemModel* m = grid(w);
        for (int r = 0; r < m->rowCount(); ++r) out.append(m->index(r, c).data().toString());
        return out;
    }
    static QPushButton* clearButton(TarnixWindow& w) { return w.findChild<QPushButton*>("Image6"); }
    // A result file of the closer: the saved documents, then the scratch entry.
    void writeResult(int count, const QList<QStringList>& saved, const QString& scratch = "Notes") {
        // Each entry of saved is date, title, file. Two documents go with a count of 3: entry 3 is
        // the scratch title, which has no date, time or file and must not be listed.
        QByteArray text = "[Tarnix]\nCount=" + QByteArray::number(count) + "\n";
        for (int k = 0; k < saved.size(); ++k)
            text += QByteArray::number(k + 1) + "=" + saved[k][1].toUtf8() + "\n";
        text += QByteArray::number(saved.size() + 1) + "=" + scratch.toUtf8() + "\n";
        text += "[Date]\n";
        for (int k = 0; k < saved.size(); ++k)
            text += QByteArray::number(k + 1) + "=" + saved[k][0].toUtf8() + "\n";
        text += "[Time]\n";
        for (int k = 0; k < saved.size(); ++k)
            text += QByteArray::number(k + 1) + "=12:00:0" + QByteArray::number(k) + "\n";
        text += "[SaveAppFileName]\n";
        for (int k = 0; k < saved.size(); ++k)
            text += QByteArray::number(k + 1) + "=" + saved[k][2].toUtf8() + "\n";
        folder.write("Tarnix.ini", text);
    }

    test::TempFolder folder;
    VirtualClock clock;
};

TEST(SaveListTest, ShownAtStartUpOnlyForANonZeroNumber) {
    // Any non-zero number counts, negative ones too; empty text and text that is no number count
    // as zero.
    const QList<QPair<QByteArray, bool>> cases = {
        {"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"", false}, {"abc", false},
    };
    for (const auto& [value, shown] : cases) {
        test::TempFolder f;
        f.write("UpsConfigure.ini", "[Schema]\nSaveList=" + value + "\n");
        EXPECT_EQ(saveListIsSet(f.ini()), shown) << value.constData();
    }
    // Nothing is written to this folder, so a missing setting also means not shown.
    test::TempFolder none;
    EXPECT_FALSE(saveListIsSet(none.ini()));
}

TEST_F(TarnixWindowTest, OpeningImportsTheSavedDocumentsOnceAndResetsTheKeys) {
    setSchema("SaveList", "1");
    setSchema("TarnixFlag", "1");
    writeResult(3, {{"2026-03-07", "Report", "/p/Save/SaveClose17"},
                    {"2026-03-07", "Letter", "/p/Save/SaveClose23"}});
    auto w = open();
    EXPECT_EQ(w->objectName(), "frmTarnix");
    EXPECT_EQ(w->windowTitle(), "Tarnix");
    EXPECT_EQ(schema("SaveList"), "0");    // at once
    EXPECT_EQ(schema("TarnixFlag"), "1");  // not before the first tick
    EXPECT_EQ(grid(*w)->rowCount(), 0);
    clock.advance(100);
    EXPECT_EQ(schema("TarnixFlag"), "0");
    EXPECT_EQ(column(*w, 2), QStringList({"Report", "Letter"}));
    EXPECT_EQ(column(*w, 3), QStringList({"/p/Save/SaveClose17", "/p/Save/SaveClose23"}));
    EXPECT_EQ(column(*w, 1), QStringList({"12:00:00", "12:00:01"}));
    EXPECT_TRUE(clearButton(*w)->isEnabled());
    // Tarnix.ini is still in place, so a second import would make four rows; the flag alone
    // prevents it.
    w.reset();

    // A second opening finds TarnixFlag already reset and imports nothing again.
    auto again = openAndImport();
    EXPECT_EQ(grid(*again)->rowCount(), 2);
}

TEST_F(TarnixWindowTest, NoResultFileAddsNothingAndStillResetsTheFlag) {
    setSchema("TarnixFlag", "1");
    auto w = openAndImport();
    EXPECT_EQ(grid(*w)->rowCount(), 0);
    EXPECT_FALSE(clearButton(*w)->isEnabled());
    EXPECT_EQ(schema("TarnixFlag"), "0");
}

TEST_F(TarnixWindowTest, ThePurgeKeepsTheNewestRowsAndEveryRowJustImported) {
    struct Case {
        int before;
        int imported;
        int after;  // after the opening that imports, and after the next one
    };
    // The table stays below 200 rows: the oldest go, never a row of the last shutdown.
    for (const Case c : {Case{198, 1, 199}, Case{198, 2, 199}, Case{199, 2, 199}, Case{250, 2, 199},
                         Case{0, 2, 2}}) {
        SCOPED_TRACE(c.before);
        // Every case starts from an empty table; the windows of the previous case are already
        // destroyed.
        QFile::remove(folder.file("TarnixRecord.db"));
        addRows(c.before);
        setSchema("TarnixFlag", "1");
        QList<QStringList> saved;
        for (int i = 0; i < c.imported; ++i)
            saved.append({"2026-03-07", "New", QStringLiteral("/s/%1").arg(i)});
        writeResult(c.imported + 1, saved);
        // The second opening has nothing to import and must leave the same rows.
        for (int opening = 0; opening < 2; ++opening) {
            auto w = openAndImport();
            const QStringList files = column(*w, 3);
            EXPECT_EQ(files.size(), c.after);
            EXPECT_EQ(storedRows(), c.after);
            for (int i = 0; i < c.imported; ++i)
                EXPECT_TRUE(files.contains(QStringLiteral("/s/%1").arg(i)));
            // The oldest rows went first.
            const int keptOld = c.after - c.imported;
            // With 250 old rows and 2 imported, 197 old ones stay: /old/52 is the last to go and
            // /old/53 the first kept. With 198 and 1, nothing goes and the check is skipped.
            if (c.before > keptOld) {
                EXPECT_FALSE(files.contains(QStringLiteral("/old/%1").arg(c.before - keptOld - 1)));
            }
            if (keptOld > 0) {
                EXPECT_TRUE(files.contains(QStringLiteral("/old/%1").arg(c.before - 1)));
            }
        }
    }
}

TEST_F(TarnixWindowTest, ALargeImportIsKeptWholeUntilTheNextOpening) {
    addRows(5);
    setSchema("TarnixFlag", "1");
    QList<QStringList> saved;
    for (int i = 0; i < 230; ++i)
        saved.append({"2026-03-07", "New", QStringLiteral("/s/%1").arg(i)});
    writeResult(231, saved);
    // The 5 old rows go, but the 230 new ones stay although they exceed the limit. The temporary
    // window is gone by the end of this statement, before the next one opens.
    EXPECT_EQ(grid(*openAndImport())->rowCount(), 230);
    auto next = openAndImport();
    EXPECT_EQ(grid(*next)->rowCount(), 199);
    // The rows of the earlier shutdowns, dated before the last one, went first.
    EXPECT_TRUE(column(*next, 3).filter("/old/").isEmpty());
}

TEST_F(TarnixWindowTest, TheImportVisitsOnlyEntriesPresentHoweverLargeTheCount) {
    setSchema("TarnixFlag", "1");
    // Counting up to this Count would practically never end, and it does not fit in 32 bits.
    // Numbers 2 to 6 are simply absent, while 007 and x are not taken as entry numbers.
    folder.write("Tarnix.ini",
                 "[Tarnix]\nCount=4000000000000\n1=A\n7=B\n[SaveAppFileName]\n1=/s/1\n7=/s/7\n"
                 "007=/s/leading-zero\nx=/s/x\n[Date]\n1=2026-03-07\n7=2026-03-08\n");
    auto w = openAndImport();
    EXPECT_EQ(column(*w, 3), QStringList({"/s/1", "/s/7"}));

    // And entries beyond Count are not saved documents.
    QFile::remove(folder.file("TarnixRecord.db"));
    setSchema("TarnixFlag", "1");
    // Entry 1 has no date or title here and is still listed.
    folder.write("Tarnix.ini", "[Tarnix]\nCount=1\n[SaveAppFileName]\n1=/s/1\n2=/s/2\n");
    auto w2 = openAndImport();
    EXPECT_EQ(column(*w2, 3), QStringList({"/s/1"}));
}

TEST_F(TarnixWindowTest, HostileTitlesAreStoredVerbatim) {
    // The quotes, semicolons and placeholder marks would change an SQL statement if pasted into
    // it; the backslash and quotes must also survive the reading of the ini file.
    const QString titles[] = {
        QStringLiteral("x'); DROP TABLE tarnix; --"),
        QStringLiteral("\"quoted\" ; \\ % _ ? :name"),
    };
    setSchema("TarnixFlag", "1");
    writeResult(3, {{"2026-03-07", titles[0], "/s/1"}, {"2026-03-08", titles[1], "/s/2"}});
    auto w = openAndImport();
    EXPECT_EQ(column(*w, 2), QStringList({titles[0], titles[1]}));
    EXPECT_EQ(storedRows(), 2);
}

TEST_F(TarnixWindowTest, UndatedRowsGoAtOpeningAndClearEmptiesTheTable) {
    {
        // The INSERT relies on the store having created the table. It goes round add() to leave
        // the date NULL, and the block closes this store before addRows opens its own.
        TarnixStore store(folder.file("TarnixRecord.db"));
        QSqlQuery q(store.database());
        ASSERT_TRUE(q.exec("INSERT INTO tarnix (SaveFile) VALUES ('/no/date')"));
    }
    addRows(2);
    auto w = openAndImport();
    EXPECT_EQ(column(*w, 3), QStringList({"/old/0", "/old/1"}));
    ASSERT_TRUE(clearButton(*w)->isEnabled());
    // click() runs the connected slots before it returns, so the grid and the database can be
    // checked right away.
    clearButton(*w)->click();
    EXPECT_EQ(grid(*w)->rowCount(), 0);
    EXPECT_FALSE(clearButton(*w)->isEnabled());
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(TarnixWindowTest, ADatabaseThatCannotBeOpenedLeavesAnEmptyListAndResetsTheKeys) {
    // SQLite cannot open a folder as a database. The document in the result file therefore cannot
    // be stored, yet both keys must still be reset.
    QDir().mkpath(folder.file("TarnixRecord.db"));  // a folder where the file should be
    setSchema("SaveList", "1");
    setSchema("TarnixFlag", "1");
    writeResult(2, {{"2026-03-07", "A", "/s/1"}});
    auto w = openAndImport();
    EXPECT_EQ(grid(*w)->rowCount(), 0);
    EXPECT_FALSE(clearButton(*w)->isEnabled());
    EXPECT_EQ(schema("SaveList"), "0");
    EXPECT_EQ(schema("TarnixFlag"), "0");
}

}  // namespace
}  // namespace lumora
