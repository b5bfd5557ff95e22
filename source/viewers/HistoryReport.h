#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QPrinter;

namespace lumora {

// The printed history report: every sample of HistorRecord.db as plain lines of text, a title
// on the first page, the column header on every page and one line per sample. Positions are in
// twips (1440 to the inch) from the top-left corner of the printable area.
namespace historyreport {

constexpr double kMargin = 1440;

QString titleLine();
// The nine field names as the database reports them, joined by the report's runs of blanks.
QString headerLine(const QStringList& names);
// The nine values of one sample, joined by a tab and the report's runs of blanks. The tab is
// printed as a move to the next stop of eight average character widths.
QString rowLine(const QStringList& values);

struct Line {
    double y = 0;  // top of the line; every line starts at the left margin
    QString text;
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
