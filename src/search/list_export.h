#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace corvane::db {
class Dataset;
}

namespace corvane::search {

// A column of the search list as it leaves the window.
struct ListColumn {
    enum class Kind { Text, Money, Date };
    QString field;
    QString caption;
    Kind kind = Kind::Text;
};

// The search list's columns, in the list's order, with its captions.
const QList<ListColumn>& listColumns();

// A value as the CSV carries it: money as a plain number with a point, a date as yyyy-MM-dd,
// text without the fixed-width padding. A text a spreadsheet would take for a formula
// (starting with =, +, -, @, a tab or a carriage return) gets a leading single quote, so it is
// shown as the text it is.
QString csvValue(const ListColumn& column, const QVariant& value);
// One field quoted as RFC 4180 wants it when it holds a comma, a quote or a line break.
QString csvField(const QString& text);
// One record, fields joined by commas, ended by CRLF.
QString csvRecord(const QStringList& fields);

// The listed contracts' numbers, in the list's order.
QStringList listedContracts(db::Dataset& list);

// Writes the list as CSV (UTF-8 with a byte order mark, a header row of the captions) to
// path: under a temporary name beside it, which takes the final name only once everything is
// written. The empty text when it was written, the reason otherwise.
QString writeListCsv(db::Dataset& list, const QString& path);

// The batch print of the listed contracts, as the host wires it: writes them to one PDF file
// at path, calling progress after each (done, total); progress answering false stops the
// batch. No error when written; cancelled when stopped; otherwise the reason.
struct ListPrintResult {
    QString error;
    bool cancelled = false;
};
using ListPrinter = std::function<ListPrintResult(const QStringList& ordernos, const QString& path,
                                                  const std::function<bool(int, int)>& progress)>;

}  // namespace corvane::search
