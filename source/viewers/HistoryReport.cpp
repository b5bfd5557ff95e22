#include "HistoryReport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <cmath>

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
// the usual values fits the width of A4 and Letter within the margin. A wider line (a long
// status text) makes the whole report smaller rather than cut it off.
constexpr double kPointSize = 8;
constexpr double kSmallestPointSize = 4;

QFont reportFont(double pointSize) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

// One piece of a printed line: its text and where it starts, from the line's left end.
struct Piece {
    double x = 0;
    QString text;
};

// A line cut at its tabs, each tab moved on to the next stop of eight average characters, so that
// the time and the values after it stand where the report's runs of blanks put them.
QList<Piece> expandTabs(const QString& line, const QFontMetricsF& metrics) {
    const double stop = 8 * metrics.averageCharWidth();
    QList<Piece> pieces;
    double x = 0;
    const QStringList parts = line.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0 && stop > 0) x = (std::floor(x / stop) + 1) * stop;
        pieces.append({x, parts[i]});
        x += metrics.horizontalAdvance(parts[i]);
    }
    return pieces;
}

double lineWidth(const QString& line, const QFontMetricsF& metrics) {
    const QList<Piece> pieces = expandTabs(line, metrics);
    return pieces.last().x + metrics.horizontalAdvance(pieces.last().text);
}

// The widest line the report will print, in device pixels.
double widestLine(const QStringList& names, const QList<QStringList>& rows,
                  const QFontMetricsF& metrics) {
    double widest =
        std::max(lineWidth(titleLine(), metrics), lineWidth(headerLine(names), metrics));
    for (const QStringList& row : rows) widest = std::max(widest, lineWidth(rowLine(row), metrics));
    return widest;
}

}  // namespace

QString titleLine() {
    return blanks(69) + QStringLiteral("History Data Record");
}

QString headerLine(const QStringList& n) {
    if (n.size() < 9) return {};
    return blanks(4) + n[0] + blanks(15) + n[1] + blanks(6) + n[2] + blanks(2) + n[3] + blanks(2) +
           n[4] + blanks(2) + n[5] + blanks(2) + n[6] + blanks(2) + n[7] + blanks(2) + n[8];
}

QString rowLine(const QStringList& v) {
    if (v.size() < 9) return {};
    return v[0] + QLatin1Char('\t') + v[1] + blanks(5) + v[2] + blanks(12) + v[3] + blanks(8) +
           v[4] + blanks(8) + v[5] + blanks(14) + v[6] + blanks(7) + v[7] + blanks(4) + v[8];
}

QList<Page> layOut(const QStringList& names, const QList<QStringList>& rows, double lineHeight,
                   double pageBottom) {
    QList<Page> pages(1);
    double y = kMargin;
    auto print = [&](const QString& text) {
        pages.last().append({y, text});
        y += lineHeight;
    };
    auto header = [&] {
        print(headerLine(names));
        y += lineHeight;
    };
    print(titleLine());
    y += 2 * lineHeight;
    header();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        print(rowLine(rows[i]));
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
            widestLine(rows.columns, texts, QFontMetricsF(reportFont(pointSize), &printer));
        if (widest <= room || pointSize <= kSmallestPointSize) break;
        pointSize = std::max(kSmallestPointSize, pointSize * room / widest * 0.98);
    }
    painter.setFont(reportFont(pointSize));
    const QFontMetricsF metrics(painter.font(), &printer);
    const double lineHeight = metrics.lineSpacing() / perTwip;
    const double pageBottom =
        float(printer.pageRect(QPrinter::DevicePixel).height() / perTwip - 1440);
    const QList<Page> pages = layOut(rows.columns, texts, lineHeight, pageBottom);
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0) printer.newPage();
        for (const Line& line : pages[p]) {
            for (const Piece& piece : expandTabs(line.text, metrics)) {
                const QPointF baseline(kMargin * perTwip + piece.x,
                                       line.y * perTwip + metrics.ascent());
                painter.drawText(baseline, piece.text);
            }
        }
    }
    result.printed = painter.end();
    result.pages = int(pages.size());
    return result;
}

}  // namespace lumora::historyreport
