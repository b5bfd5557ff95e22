#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;

namespace lumora {

// The printed history report: every sample of HistorRecord.db as plain lines of text, a title
// on the first page, the column names on every page and one line per sample, each value under
// its column's name. Positions are in twips (1440 to the inch) from the top-left corner of the
// printable area.
namespace historyreport {

constexpr double kMargin = 1440;

QString titleLine();

// The width of a text as printed.
using TextWidth = std::function<double(const QString&)>;
// Where each of the nine columns begins, from the left margin: each column as wide as its name or
// its widest value, and `gap` between two columns. A value stands under its name on every row,
// however short the values of the columns before it.
QList<double> columnStarts(const QStringList& names, const QList<QStringList>& rows,
                           const TextWidth& width, double gap);
// A value as the report prints it: the blanks a value carries before or after it would only
// move it from its column.
QString printedValue(const QString& value);

struct Line {
    double y = 0;  // top of the line
    // The title as one text at the left margin; the header and the rows a text per column.
    QStringList cells;
};
using Page = QList<Line>;

// The pages of the report for these rows: a new page, with the header again, as soon as a printed
// row leaves the print position at or below pageBottom and another row follows; a last row that
// reaches it ends the report on its own page.
QList<Page> layOut(const QStringList& names, const QList<QStringList>& rows, double lineHeight,
                   double pageBottom);

struct Result {
    bool printed = false;  // a document was handed to the printer
    int pages = 0;
    QString error;  // why nothing was printed
};

// Reads the samples as they are now (samples written later are not printed) and prints them.
// Nothing at all is printed when the file cannot be read, holds no sample, or the printer
// cannot be used.
Result print(const QString& historyFile, QPrinter& printer);

}  // namespace historyreport
}  // namespace lumora
