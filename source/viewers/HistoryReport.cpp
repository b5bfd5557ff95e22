#include "HistoryReport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include "RecordTable.h"

namespace lumora::historyreport {

namespace {

const QString kSnapshot = QStringLiteral(
    "SELECT rowid, date,time,[input Voltage],[Output Voltage],Load,[Battery Level],Temperature,"
    "Frequency,Status FROM historydata");

QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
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
    for (const QStringList& row : rows) {
        print(rowLine(row));
        if (y >= pageBottom) {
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
    const QFontMetricsF metrics(painter.font(), &printer);
    const double lineHeight = metrics.lineSpacing() / perTwip;
    const double pageBottom =
        float(printer.pageRect(QPrinter::DevicePixel).height() / perTwip - 1440);
    const QList<Page> pages = layOut(rows.columns, texts, lineHeight, pageBottom);
    const double width = printer.pageRect(QPrinter::DevicePixel).width();
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0) printer.newPage();
        for (const Line& line : pages[p]) {
            const QRectF box(kMargin * perTwip, line.y * perTwip, width, metrics.lineSpacing() * 2);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, line.text);
        }
    }
    result.printed = painter.end();
    result.pages = int(pages.size());
    return result;
}

}  // namespace lumora::historyreport
