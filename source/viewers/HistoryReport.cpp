/*
 * Turns the stored history samples into a printed document. print() reads the rows, gives up early
 * when there is nothing to print or no usable printer, and makes a text of each cell. It measures
 * those texts to settle a font size and the column starts, lets layOut() split the lines into
 * pages, and draws them. Column widths and starts are printer pixels, while line positions and the
 * page limit are twips that become pixels only when drawn.
 */
#include "HistoryReport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "RecordTable.h"

namespace lumora::historyreport {

namespace {

const QString kSnapshot = QStringLiteral(
    "SELECT rowid, date,time,[input Voltage],[Output Voltage],Load,[Battery Level],Temperature,"
    "Frequency,Status FROM historydata");

QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

// The report is set in one plain font whatever the printer's default is: at this size a row of
// the usual values fits the width of A4 and Letter within the margin. A wider row (a long
// status text) makes the whole report smaller rather than cut it off.
constexpr double kPointSize = 8;
constexpr double kSmallestPointSize = 4;
// Between two columns: the room of this many blanks.
constexpr int kGapBlanks = 3;

QFont reportFont(double pointSize) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

struct Columns {
    QList<double> starts;
    double width = 0;  // of the widest line, the title included
};

// The starts alone do not tell where the last column ends, so its widest text is measured
// separately. With a ninth column starting at 900 and 150 wide, the width is 1050 unless the title
// is wider.
Columns columnsFor(const QStringList& names, const QList<QStringList>& rows,
                   const QFontMetricsF& metrics) {
    const TextWidth width = [&metrics](const QString& text) {
        return metrics.horizontalAdvance(text);
    };
    Columns c;
    c.starts = columnStarts(names, rows, width, width(blanks(kGapBlanks)));
    double last = width(names.value(8));
    for (const QStringList& row : rows) last = std::max(last, width(printedValue(row.value(8))));
    c.width = std::max(width(titleLine()), c.starts.value(8) + last);
    return c;
}

}  // namespace

// The leading blanks count in the measured width, so the title can decide the font size. It must
// not go through printedValue(), which would strip them.
QString titleLine() {
    return blanks(69) + QStringLiteral("History Data Record");
}

QString printedValue(const QString& value) {
    return value.trimmed();
}

QList<double> columnStarts(const QStringList& names, const QList<QStringList>& rows,
                           const TextWidth& width, double gap) {
    QList<double> starts;
    double x = 0;
    for (int c = 0; c < 9; ++c) {
        // Starts are running sums: widths of 50 and 40 with a gap of 10 put the first three
        // columns at 0, 60 and 110. A missing name or cell is measured as an empty text.
        starts << x;
        double widest = width(names.value(c));
        for (const QStringList& row : rows)
            widest = std::max(widest, width(printedValue(row.value(c))));
        x += widest + gap;
    }
    return starts;
}

QList<Page> layOut(const QStringList& names, const QList<QStringList>& rows, double lineHeight,
                   double pageBottom) {
    // With a line height of 200, the title stands at 1440, the first header at 2040 and the first
    // row at 2440. On later pages the header stands at 1440 and the first row at 1840.
    QList<Page> pages(1);
    double y = kMargin;
    auto print = [&](const QStringList& cells) {
        pages.last().append({y, cells});
        y += lineHeight;
    };
    auto header = [&] {
        print(names);
        y += lineHeight;
    };
    print({titleLine()});
    y += 2 * lineHeight;
    header();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QStringList values;
        for (const QString& v : rows[i]) values << printedValue(v);
        print(values);
        // The last row ends the report where it stands: no page is begun for the header alone.
        if (y >= pageBottom && i + 1 < rows.size()) {
            pages.append(Page());
            y = kMargin;
            header();
        }
    }
    return pages;
}

Result print(const QString& historyFile, QPrinter& printer) {
    Result result;
    const RecordRows rows = RecordTable(historyFile).read(kSnapshot);
    if (!rows.ok) {
        result.error = rows.error;
        return result;
    }
    if (rows.values.isEmpty()) {
        result.error = QStringLiteral("No current record.");
        return result;
    }
    if (!printer.isValid()) {
        result.error = QStringLiteral("No printer is available.");
        return result;
    }
    QList<QStringList> texts;
    for (const QVariantList& row : rows.values) {
        QStringList line;
        for (const QVariant& v : row) line << (v.isNull() ? QString() : v.toString());
        texts << line;
    }

    QPainter painter;
    if (!painter.begin(&printer)) {
        result.error = QStringLiteral("The printer could not start the document.");
        return result;
    }
    const double perTwip = printer.resolution() / 1440.0;
    const double width = printer.pageRect(QPrinter::DevicePixel).width();
    const double room = width - kMargin * perTwip;
    double pointSize = kPointSize;
    for (int tries = 0; tries < 4; ++tries) {
        const double widest =
            columnsFor(rows.columns, texts, QFontMetricsF(reportFont(pointSize), &printer)).width;
        if (widest <= room || pointSize <= kSmallestPointSize) break;
        // Width follows the point size only roughly, hence the extra 2 percent and the new
        // measurement. With room for 4000 and a widest line of 5000, 8 points become about 6.27.
        // At the smallest size the report is printed even if it is still too wide.
        pointSize = std::max(kSmallestPointSize, pointSize * room / widest * 0.98);
    }
    painter.setFont(reportFont(pointSize));
    const QFontMetricsF metrics(painter.font(), &printer);
    const QList<double> starts = columnsFor(rows.columns, texts, metrics).starts;
    const double lineHeight = metrics.lineSpacing() / perTwip;
    // This limit lies one inch above the printable bottom. layOut() tests it after a row is
    // placed, so a row may cross it by part of a line and still be on the page.
    const double pageBottom =
        float(printer.pageRect(QPrinter::DevicePixel).height() / perTwip - 1440);
    const QList<Page> pages = layOut(rows.columns, texts, lineHeight, pageBottom);
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0) printer.newPage();
        for (const Line& line : pages[p]) {
            for (qsizetype c = 0; c < line.cells.size(); ++c) {
                // drawText() takes the baseline, while line.y is the top of the line, so the
                // ascent is added. At 600 dpi the 1440 twip margin is 600 pixels.
                const QPointF baseline(kMargin * perTwip + starts.value(c),
                                       line.y * perTwip + metrics.ascent());
                painter.drawText(baseline, line.cells[c]);
            }
        }
    }
    result.printed = painter.end();
    result.pages = int(pages.size());
    return result;
}

}  // namespace lumora::historyreport
