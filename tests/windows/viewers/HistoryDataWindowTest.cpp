/*
 * Checks the history viewer and its printed report against a real history database. Samples are
 * written through the shared records object; the window shows them in a grid loaded at opening, by
 * Update and by Clear, while a hidden view refreshed by a timer decides how far Clear reaches. The
 * report is tested in two ways: its column and page arithmetic directly with made-up units, and
 * its output by printing to a PDF and reading back the words and their positions. Tests set the
 * interval before they open a window and advance the clock to bring on a refresh.
 */
#include <QHeaderView>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include "HistoryDataWindow.h"
#include "HistoryReport.h"
#include "IniFile.h"
#include "ViewerFixture.h"

namespace lumora {
namespace {

const QString kHistory = QStringLiteral("HistorRecord.db");

class HistoryDataWindowTest : public test::ViewerFixture {
protected:
    // Writes one row at the present wall time, then moves that time on by a minute so that the
    // next row is later. Setting the wall time does not run the refresh timer; that takes
    // clock.advance(), so a test can place a sample before or after a tick.
    void sample(const QString& input, const QString& status = {}) {
        ASSERT_TRUE(records.WriteHistoryRow({input, " 230V", " 45%", "100%", "N/A", "50.0Hz"},
                                            status, HistoryPlacement::ThroughRing));
        clock.setWallTime(clock.wallNow().addSecs(60));
    }
    // Call it before open(): the tests rely on the window finding the interval in the ini file
    // when it is created.
    void setDelay(const char* value) {
        ASSERT_TRUE(writeIniValue(folder.ini(), "DataRecord", "HistoryTimerDelay", value));
    }
    std::unique_ptr<HistoryDataWindow> open() {
        return std::make_unique<HistoryDataWindow>(clock, folder.path());
    }
    static QPushButton* button(QWidget& w, const char* name) {
        return w.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    int stored() { return count(kHistory, QStringLiteral("HistoryData")); }
};

TEST_F(HistoryDataWindowTest, ShowsEverySampleNewestFirstInNineColumns) {
    sample(" 220V");
    sample(" 221V", "AC FAILED!");
    // Past midnight the time of day is smaller than in the two rows before, so sorting by time
    // without the date would put this newest row last.
    clock.setWallTime(QDateTime(QDate(2026, 3, 8), QTime(0, 0, 5)));
    sample(" 222V");
    auto w = open();
    EXPECT_EQ(w->objectName(), QStringLiteral("frmHistoryData"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("History Data "));
    auto* grid = w->findChild<QTableView*>(QStringLiteral("MSFlexGrid1"));
    ASSERT_EQ(grid->model()->columnCount(), 9);
    EXPECT_EQ(grid->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Status"));
    EXPECT_EQ(grid->columnWidth(8), 200);
    EXPECT_EQ(column(*w, 2), (QStringList{" 222V", " 221V", " 220V"}));
    EXPECT_EQ(column(*w, 8), (QStringList{"", "AC FAILED!", ""}));
    EXPECT_TRUE(button(*w, "Image6")->isEnabled());
}

TEST_F(HistoryDataWindowTest, TheHiddenViewFollowsTheRecordingInterval) {
    // The ini value is in seconds and the timer in milliseconds: \"5\" gives 5000. An empty value
    // and one that is no number both give 0, and the timer stays enabled even then.
    const QList<QPair<const char*, qint64>> cases = {{"5", 5000}, {"", 0}, {"abc", 0}};
    for (const auto& [value, interval] : cases) {
        SCOPED_TRACE(value);
        setDelay(value);
        auto w = open();
        EXPECT_EQ(w->refreshTimer().interval(), interval);
        EXPECT_TRUE(w->refreshTimer().isEnabled());
    }
}

TEST_F(HistoryDataWindowTest, ClearReachesSamplesUpToTheLastRefreshAndNoLater) {
    setDelay("5");
    sample(" 220V");
    auto w = open();
    sample(" 221V");  // after the grid, before the tick: cleared
    clock.advance(5000);
    sample(" 222V");                                 // after the last tick: survives
    EXPECT_EQ(column(*w, 2), QStringList{" 220V"});  // the grid does not follow
    // The tick at 5000 ms has taken in 220V and 221V, so these two go and 222V stays, although the
    // grid had shown nothing but 220V.
    button(*w, "Image6")->click();
    EXPECT_EQ(stored(), 1);
    // Clear loads the grid again, which is how 222V comes into view. The button goes off even
    // though a row is left, because this window's Clear has been used.
    EXPECT_EQ(column(*w, 2), QStringList{" 222V"});
    EXPECT_FALSE(button(*w, "Image6")->isEnabled());
    sample(" 223V");
    button(*w, "Image5")->click();  // Update shows new samples; Clear stays off
    EXPECT_EQ(column(*w, 2), (QStringList{" 223V", " 222V"}));
    EXPECT_FALSE(button(*w, "Image6")->isEnabled());
}

TEST_F(HistoryDataWindowTest, ClearSparesASampleWrittenUnderARowidItOnceRead) {
    setDelay("5");
    sample(" 220V");
    sample(" 221V");
    auto w = open();
    clock.advance(5000);  // the hidden view has read them too
    {
        auto other = open();
        button(*other, "Image6")->click();
    }
    ASSERT_EQ(stored(), 0);
    sample(" 290V");  // a new sample, very likely under a rowid the first window read
    // The new sample differs from the rows read in time and values. Clear therefore finds nothing
    // of its own to delete, and the count stays at 1.
    button(*w, "Image6")->click();
    EXPECT_EQ(stored(), 1);
    button(*w, "Image5")->click();
    EXPECT_EQ(column(*w, 2), QStringList{" 290V"});
}

// No interval is set here, so a minute on the clock does not widen the reach of Clear: 220V, read
// at the opening, goes and 221V stays.
TEST_F(HistoryDataWindowTest, WithoutAnIntervalClearKeepsSamplesWrittenAfterTheOpening) {
    sample(" 220V");
    auto w = open();
    sample(" 221V");
    clock.advance(60000);
    button(*w, "Image6")->click();
    EXPECT_EQ(stored(), 1);
}

TEST_F(HistoryDataWindowTest, AnEmptyMissingOrLockedHistoryLosesNothing) {
    {
        auto w = open();
        EXPECT_EQ(column(*w, 0), QStringList());
        EXPECT_FALSE(button(*w, "Image6")->isEnabled());
    }
    {
        test::TempFolder empty;
        HistoryDataWindow w(clock, empty.path());
        // With no file there is nothing to clear, and looking must not create one: a viewer that
        // left an empty database behind would fail the next check.
        EXPECT_FALSE(button(w, "Image6")->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(empty.file(kHistory)));
    }
    sample(" 220V");
    sample(" 221V");
    auto w = open();
    {
        // The window has read its rows before the lock is taken, so what fails is the delete
        // alone. The grid must then keep both rows and the button must stay on for another try.
        WriteLock lock(folder.file(kHistory));
        ASSERT_TRUE(lock.held());
        button(*w, "Image6")->click();
    }
    EXPECT_EQ(stored(), 2);
    EXPECT_EQ(column(*w, 2).size(), 2);
    EXPECT_TRUE(button(*w, "Image6")->isEnabled());
}

// --- the printed report -------------------------------------------------------------------

const QStringList kNames{"date",          "time",        "input Voltage", "Output Voltage", "Load",
                         "Battery Level", "Temperature", "Frequency",     "Status"};

// Each start is the one before plus that column's width plus the gap: 0 + 10 + 1 = 11, 11 + 8 + 1
// = 20, 20 + 13 + 1 = 34, and so on to 83 + 9 + 1 = 93. The width of Status, the last column, does
// not enter into it.
TEST(HistoryReportText, EachColumnIsAsWideAsItsNameOrItsWidestValue) {
    EXPECT_EQ(historyreport::titleLine(), QString(69, ' ') + "History Data Record");
    // One unit a character, a gap of 1.
    const auto characters = [](const QString& text) { return double(text.size()); };
    const QList<QStringList> rows = {
        {"2026-03-07", "15:05:00", " 220V", " 230V", " 45%", "100%", "77.0 F(25.0 C)", "50.0Hz",
         "AC FAILED!"},
        {"2026-03-07", "15:06:00", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", ""},
    };
    // date 10, time 8, input Voltage 13, Output Voltage 14, Load 4 (" 45%" printed as "45%"),
    // Battery Level 13, Temperature 14, Frequency 9.
    EXPECT_EQ(historyreport::columnStarts(kNames, rows, characters, 1),
              (QList<double>{0, 11, 20, 34, 49, 54, 68, 83, 93}));
    // The blank in front is dropped before measuring as well as printing; otherwise a value such
    // as \" 45%\" would count one unit too many.
    EXPECT_EQ(historyreport::printedValue(" 220V"), "220V");
}

// All distances are multiples of the line height: the header stands three lines below the title
// and the first row two lines below the header. The limit is compared with the position after a
// row, so a row that reaches it is still printed on that page.
TEST(HistoryReportLayout, PagesBreakAfterTheRowThatReachesTheLimit) {
    const double lh = 100;
    // Title at 1440, header at 1740, rows from 1940 on, 100 apart.
    const QList<QStringList> one{QStringList(9, "x")};
    const auto single = historyreport::layOut(kNames, one, lh, 10000);
    ASSERT_EQ(single.size(), 1);
    ASSERT_EQ(single[0].size(), 3);
    EXPECT_EQ(single[0][0].y, 1440);
    EXPECT_EQ(single[0][1].y, 1740);
    EXPECT_EQ(single[0][2].y, 1940);

    // The third row leaves the position at 2240: the limit 2240 breaks after it.
    const QList<QStringList> five(5, QStringList(9, "x"));
    // Rows stand at 1940, 2040 and 2140, which brings the position to 2240 and ends the page. The
    // other two rows go to the second page.
    const auto pages = historyreport::layOut(kNames, five, lh, 2240);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].size(), 5);  // title, header, three rows
    // The title is not repeated, so on a later page the header takes its place at the top, with
    // the rows again two lines below: 1440 + 200 = 1640.
    EXPECT_EQ(pages[1][0].y, 1440);
    EXPECT_EQ(pages[1][0].cells, kNames);
    EXPECT_EQ(pages[1][1].y, 1640);
    EXPECT_EQ(pages[1].size(), 3);

    // A last row that reaches the limit ends the report: no page with the header alone.
    const QList<QStringList> three(3, QStringList(9, "x"));
    // Same limit, but the third row is also the last, so the break must wait until there is
    // another row to print.
    const auto ending = historyreport::layOut(kNames, three, lh, 2240);
    ASSERT_EQ(ending.size(), 1);
    EXPECT_EQ(ending[0].size(), 5);
}

// Adds to the window fixture a printer that writes report.pdf in the test folder and helpers that
// read this file back. The helpers describe the latest print, so call them after it. Those that
// read text or positions need pdftotext on the path.
class HistoryPrintTest : public HistoryDataWindowTest {
protected:
    // Each call gives a new printer, owned by the caller, on the same file name, so a second print
    // replaces the first report.
    std::unique_ptr<QPrinter> pdf() {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(folder.file("report.pdf"));
        return printer;
    }
    // What pdftotext (poppler-utils) reads from the printed report with these options.
    QString pdftotext(const QStringList& options) {
        QProcess p;
        p.start("pdftotext", options + QStringList{folder.file("report.pdf"), "-"});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            // A fatal assertion cannot be used in a function that returns a value. The failure is
            // recorded and the empty text gives the callers empty lists, which their own checks
            // have to catch before indexing.
            ADD_FAILURE() << "pdftotext (poppler-utils) could not read the report";
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The report as a reader sees it, laid out as printed, one text per page.
    QStringList printedPages() {
        QStringList pages = pdftotext({"-layout"}).split('\f');
        // pdftotext ends each page with a form feed, so the split leaves an empty piece after the
        // last page, which must not count as a page.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    struct Word {
        double left = 0;
        double top = 0;
        QString text;
    };
    // The printed lines of the first page as their words, top to bottom and left to right, each
    // word with its left end in points.
    QList<QList<Word>> printedLines() {
        QList<Word> words;
        // Captures the left end, the top and the text of a word, in the order in which they fill a
        // Word below.
        const QRegularExpression word(
            R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
        const QString page = pdftotext({"-bbox", "-l", "1"});
        for (const auto& m : word.globalMatch(page))
            words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
        std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
            // Tops within one point of each other count as the same line, and then the left end
            // decides. Exact comparison could tear a line apart over a small difference in height.
            return std::abs(a.top - b.top) > 1 ? a.top < b.top : a.left < b.left;
        });
        QList<QList<Word>> lines;
        for (const Word& w : words) {
            // A word more than one point away from the first word of the current line opens a new
            // one. This relies on the sort above, which has brought the words of a line together.
            if (lines.isEmpty() || std::abs(lines.last().first().top - w.top) > 1)
                lines.append(QList<Word>());
            lines.last().append(w);
        }
        return lines;
    }
    // The right end of every printed word, in points from the left edge of the paper.
    QList<double> wordRightEdges() {
        QList<double> edges;
        const QRegularExpression word(R"re(<word [^>]*xMax="([0-9.]+)")re");
        for (const auto& m : word.globalMatch(pdftotext({"-bbox"})))
            edges << m.captured(1).toDouble();
        return edges;
    }
    int pdfPages() {
        const QByteArray bytes = folder.read("report.pdf");
        // Counts the page objects in the raw file, independently of the count that print()
        // reports. The \\b keeps out /Type /Pages, the node that holds the page tree; Latin-1
        // turns each byte into one character, so binary data does no harm.
        return int(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page\\b")));
    }
};

TEST_F(HistoryPrintTest, EverySampleIsPrintedAcrossPages) {
    for (int i = 0; i < 120; ++i) sample(" 220V");
    auto printer = pdf();
    const auto result = historyreport::print(folder.file(kHistory), *printer);
    EXPECT_TRUE(result.printed);
    EXPECT_GT(result.pages, 1);
    EXPECT_EQ(pdfPages(), result.pages);
}

TEST_F(HistoryPrintTest, EveryRowIsPrintedInFullWithinThePrintableWidth) {
    struct Row {
        QString status;
        HistoryValues values;
    };
    // A plain row with an empty status, one with wide values, and one with N/A throughout and a
    // long status: together they strain the columns at both ends.
    const QList<Row> kinds = {
        {"", {" 229V", " 230V", " 45%", "100%", "N/A", "50.0Hz"}},
        {"AC FAILED!", {" 291V", " 280V", " 100%", "88.0%", "77.0 F(25.0 C)", "49.9Hz"}},
        {"UPS Battery Low Recovered", {"N/A", "N/A", "N/A", "N/A", "N/A", "N/A"}},
    };
    const int rowsPrinted = 240;  // three pages and more of A4 and Letter
    for (int i = 0; i < rowsPrinted; ++i) {
        // The kinds take turns, so 240 rows hold each of the three exactly 80 times; the match
        // count further down depends on this even split.
        const Row& r = kinds[i % kinds.size()];
        ASSERT_TRUE(records.WriteHistoryRow(r.values, r.status, HistoryPlacement::ThroughRing));
        clock.setWallTime(clock.wallNow().addSecs(61));
    }
    // Builds an expression for values printed side by side. Blanks inside a value become \\s+,
    // since the text layout may widen them: \"77.0 F(25.0 C)\" matches with any spacing at its two
    // blanks. An empty status prints nothing and is left out, or the expression would ask for a
    // gap that is not there.
    const auto pattern = [](const QStringList& values) {
        QStringList parts;
        for (const QString& v : values)
            if (!v.trimmed().isEmpty())
                parts << QRegularExpression::escape(v.trimmed()).replace("\\ ", "\\s+");
        return QRegularExpression(parts.join("\\s+"));
    };
    for (const QPageSize::PageSizeId size : {QPageSize::A4, QPageSize::Letter}) {
        SCOPED_TRACE(QPageSize::name(size).toStdString());
        auto printer = pdf();
        printer->setPageSize(QPageSize(size));
        // Taken in points from the left edge of the paper, the unit and origin of the word edges
        // it is compared with.
        const double printableRight = printer->pageRect(QPrinter::Point).right();
        ASSERT_TRUE(historyreport::print(folder.file(kHistory), *printer).printed);

        const QStringList pages = printedPages();
        ASSERT_GT(pages.size(), 2);
        const QString all = pages.join('\n');
        int printedRows = 0;
        for (const QString& page : pages) {
            // A date stands for one row, as neither title nor header contains one. The sum over
            // the pages then shows whether a row was lost or printed twice at a page break.
            const int rowsOnPage = int(page.count(QRegularExpression("\\d{4}-\\d{2}-\\d{2}")));
            EXPECT_GT(rowsOnPage, 0) << "a page without a single row";
            EXPECT_TRUE(page.contains("Battery Level")) << "a page without the header";
            printedRows += rowsOnPage;
        }
        EXPECT_EQ(printedRows, rowsPrinted);
        EXPECT_TRUE(all.contains("History Data Record"));
        for (const Row& r : kinds) {
            // Anchored at both ends of a line, so a value that is cut short, runs into its
            // neighbour or is followed by something else makes the row fail to match.
            const QRegularExpression row(
                "^\\s*\\d{4}-\\d{2}-\\d{2}\\s+\\d\\d:\\d\\d:\\d\\d\\s+" +
                    pattern({r.values.inputVoltage, r.values.outputVoltage, r.values.load,
                             r.values.batteryLevel, r.values.temperature, r.values.frequency,
                             r.status})
                        .pattern() +
                    "\\s*$",
                QRegularExpression::MultilineOption);
            int matches = 0;
            for (auto it = row.globalMatch(all); it.hasNext(); it.next()) ++matches;
            EXPECT_EQ(matches, rowsPrinted / int(kinds.size())) << row.pattern().toStdString();
        }
        const QList<double> edges = wordRightEdges();
        ASSERT_FALSE(edges.isEmpty());
        for (double right : edges) ASSERT_LE(right, printableRight);
    }
}

TEST_F(HistoryPrintTest, EveryValueStandsUnderItsColumnNameOnRowsLongAndShort) {
    // Widths vary on purpose: three-word and four-word temperatures, N/A, short zeros and an empty
    // status. If a value were placed by the length of the text before it, the columns would drift
    // apart between these rows.
    const QList<QStringList> samples = {
        {" 291V", " 280V", " 100%", "88.0%", "77.0 F(25.0 C)", "49.9Hz", "AC FAILED!"},
        {"N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "UPS is Disconnect!"},
        {" 0V", " 0V", " 0%", "0.0%", "N/A", "0Hz", ""},
        {" 229V", " 230V", " 45%", "100%", "122.0 F (50.0 C)", "50.0Hz",
         "Ups Selftest till battery low"},
    };
    for (const QStringList& v : samples) {
        ASSERT_TRUE(records.WriteHistoryRow({v[0], v[1], v[2], v[3], v[4], v[5]}, v[6],
                                            HistoryPlacement::ThroughRing));
        clock.setWallTime(clock.wallNow().addSecs(61));
    }
    auto printer = pdf();
    ASSERT_TRUE(historyreport::print(folder.file(kHistory), *printer).printed);

    // Where each column begins: the first word of its name in the header.
    const QList<QList<Word>> lines = printedLines();
    QList<double> columns;
    qsizetype first = 0;
    for (; first < lines.size() && columns.isEmpty(); ++first) {
        QStringList words;
        for (const Word& w : lines[first]) words << w.text;
        if (words.join(' ').compare(kNames.join(' '), Qt::CaseInsensitive) != 0) continue;
        qsizetype at = 0;
        for (const QString& name : kNames) {
            columns << lines[first][at].left;
            // A name can be two words, so the next column starts that many words on: input Voltage
            // is at word 2, Output Voltage at 4, Load at 6.
            at += name.split(' ').size();
        }
    }
    ASSERT_EQ(columns.size(), kNames.size()) << "no header line";
    ASSERT_EQ(lines.size() - first, samples.size());
    // The rows in the order the file holds them, each value under its name.
    for (qsizetype r = 0; r < samples.size(); ++r) {
        const QList<Word>& line = lines[first + r];
        QStringList values = samples[r];
        // Day and time are taken from the printed line itself, so for these two the position is
        // tested and not the text. The time goes in first so that the day ends up in front of it.
        values.prepend(line.value(1).text);  // the time
        values.prepend(line.value(0).text);  // the day
        SCOPED_TRACE(values.join('|').toStdString());
        qsizetype at = 0;
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QStringList words = values[c].split(' ', Qt::SkipEmptyParts);
            // An empty status leaves no word on the line, so there is no position to compare and
            // the word index must not move.
            if (words.isEmpty()) continue;
            ASSERT_LT(at, line.size());
            EXPECT_EQ(line[at].text, words.first());
            EXPECT_NEAR(line[at].left, columns[c], 0.5) << kNames[c].toStdString();
            // In the first row the temperature fills words 6 to 8, so the frequency is looked for
            // at 9 and the status at 10.
            at += words.size();
        }
        // Only first words are compared above; this makes sure that the line has no words missing
        // or left over.
        EXPECT_EQ(at, line.size());
    }
}

TEST_F(HistoryPrintTest, NothingIsPrintedFromAnEmptyOrMissingHistory) {
    auto printer = pdf();
    EXPECT_FALSE(historyreport::print(folder.file(kHistory), *printer).printed);
    EXPECT_FALSE(historyreport::print(folder.file("missing.db"), *printer).printed);
    // Painting to a PDF printer creates its output file, so the file's absence shows that neither
    // call got as far as starting a page.
    EXPECT_FALSE(QFileInfo::exists(folder.file("report.pdf")));
}

TEST_F(HistoryPrintTest, PrintPrintsTheSamplesAndGivesThePointerBack) {
    sample(" 220V");
    auto w = open();
    // Set before the click, so that the button prints into the test's PDF. The window takes over
    // the printer it is given, and the file is read once the click has returned.
    w->setPrinterFactory([this] { return pdf(); });
    button(*w, "Image2")->click();
    EXPECT_EQ(pdfPages(), 1);
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace lumora
