/*
 * Reads contract versions for comparison: the current contract or one archived copy, the list of
 * archived copies, and the version the window shows from its datasets. The version statements go
 * through a fast cell path that fills Fields rows in place. If the engine returns the columns in
 * another order or count than the catalog writes them, the statement is run again and each column
 * is put by name. decisionSummary puts the shown version beside the newest archived copy.
 */
#include "data/contract_versions.h"

#include <array>

#include "platform/db/columns.h"
#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/db/table.h"

namespace corvane::contract_diff {

namespace {

// Where each of a row's places is in the statement's result (-1: not there); empty when the
// result has them in place order, as the catalog writes the statements. The engine may
// change a name's case (a server folds unquoted names to lower case).
template <bool IsLine>
QVector<int> placesIn(const QList<db::ColumnInfo>& result) {
    const QStringList& names = Fields<IsLine>::names();
    QVector<int> from(names.size(), -1);
    // An equal count is required, so an extra or missing column also sends rows() to the by-name
    // path. For example, names [a, b, c] against a result of [a, c, b] give [0, 2, 1].
    bool inOrder = result.size() == names.size();
    for (int i = 0; i < names.size(); ++i) {
        for (int c = 0; c < result.size(); ++c)
            if (result.at(c).name.compare(names.at(i), Qt::CaseInsensitive) == 0) {
                from[i] = c;
                break;
            }
        inOrder = inOrder && from[i] == i;
    }
    return inOrder ? QVector<int>() : from;
}

// Whether the column at each place holds a number (a line's id among them).
template <bool IsLine>
std::array<bool, Fields<IsLine>::kCount> numberPlaces() {
    std::array<bool, Fields<IsLine>::kCount> out{};
    const QVector<Column>& columns = IsLine ? lineColumns() : headerColumns();
    // A line's place 0 is its id, which has no catalog column, so line columns fill from place 1
    // on; places past the last column stay false.
    const int first = IsLine ? 1 : 0;
    if (IsLine) out[0] = true;
    for (int i = 0; i < columns.size() && first + i < int(out.size()); ++i)
        out[first + i] =
            columns[i].kind == Column::Kind::Number || columns[i].kind == Column::Kind::Money;
    return out;
}

// The rows of a version statement, each column kept in the form the engine holds it (no
// value object per column; the texts of all rows in one buffer). Should an engine hand the
// columns over in another order than the catalog writes them, the rows are read again as
// values, each put by name.
template <bool IsLine>
QVector<Fields<IsLine>> rows(db::Connection& conn, QLatin1String statement,
                             const QVariantMap& binds) {
    // Computed once per kind of row, since the catalog's columns do not change while the program
    // runs.
    static const std::array<bool, Fields<IsLine>::kCount> numbers = numberPlaces<IsLine>();
    const QString sql = conn.statement(statement);
    QVector<Fields<IsLine>> out;
    QByteArray texts;
    const QList<db::ColumnInfo> result =
        conn.selectCells(sql, binds, [&](const db::Cell* cells, int count) {
            Fields<IsLine>& f = out.emplace_back();
            // Cells past the known places are dropped, and places without a cell, like Null cells,
            // keep their defaults.
            const int n = qMin(count, Fields<IsLine>::kCount);
            for (int i = 0; i < n; ++i) {
                const db::Cell& c = cells[i];
                switch (c.is) {
                    case db::Cell::Is::Null:
                        break;
                    case db::Cell::Is::Whole:
                        f.setWhole(i, c.whole);
                        break;
                    case db::Cell::Is::Real:
                        f.setReal(i, c.real);
                        break;
                    case db::Cell::Is::Text:
                        // Text arriving in a number or money column goes through setNumber; both
                        // setters add the text to the one shared buffer.
                        if (numbers[i])
                            f.setNumber(i, c.text, c.length, texts);
                        else
                            f.setText(i, c.text, c.length, texts);
                        break;
                }
            }
        });
    const QVector<int> from = placesIn<IsLine>(result);
    if (from.isEmpty()) {
        // Each row receives the buffer only after the last row is in, when it no longer grows.
        for (Fields<IsLine>& f : out) f.shareText(texts);
        return out;
    }
    // The first pass's rows are dropped and the statement runs a second time; places whose column
    // is absent stay unset.
    out.clear();
    conn.select(sql, binds, [&](QVector<QVariant>& row) {
        Fields<IsLine>& f = out.emplace_back();
        for (int i = 0; i < from.size(); ++i)
            if (from[i] >= 0 && from[i] < row.size()) f.set(i, row.at(from[i]));
    });
    return out;
}

Version read(db::Connection& conn, QLatin1String header, QLatin1String lines,
             const QVariantMap& binds) {
    Version v;
    QVector<HeaderFields> headers = rows<false>(conn, header, binds);
    // With several header rows the last one is kept; with none the header stays default.
    if (!headers.isEmpty()) v.header = std::move(headers.last());
    v.lines = rows<true>(conn, lines, binds);
    return v;
}

}  // namespace

Version readCurrent(db::Connection& conn, const QString& orderno) {
    return read(conn, db::stmt::versionHeader, db::stmt::versionLines,
                {{QStringLiteral("orderno"), orderno}});
}

Version readArchived(db::Connection& conn, const QString& orderno, int archiveNo) {
    return read(conn, db::stmt::versionArchivedHeader, db::stmt::versionArchivedLines,
                {{QStringLiteral("orderno"), orderno}, {QStringLiteral("archive_no"), archiveNo}});
}

QVector<ArchiveEntry> readArchives(db::Connection& conn, const QString& orderno) {
    QVector<ArchiveEntry> out;
    conn.select(conn.statement(db::stmt::versionArchives), {{QStringLiteral("orderno"), orderno}},
                [&](QVector<QVariant>& row) {
                    ArchiveEntry e;
                    e.info.archiveNo = row.value(0).toInt();
                    // Like the history's time reading: a date-time value, or ISO text with
                    // milliseconds as a fallback.
                    e.info.archived = row.value(1).toDateTime();
                    if (!e.info.archived.isValid())
                        e.info.archived =
                            QDateTime::fromString(row.value(1).toString(), Qt::ISODateWithMs);
                    e.info.archivedBy = gbk::rtrim(row.value(2).toString());
                    e.totalAmount = row.value(3);
                    // Columns 4 to 7 are the four signers, so signers always holds four entries,
                    // empty where nobody signed.
                    for (int i = 4; i < 8; ++i) e.signers << gbk::rtrim(row.value(i).toString());
                    out.push_back(e);
                });
    return out;
}

Version shownVersion(const db::Table& header, const db::Table& lines) {
    Version v;
    const QStringList& headerNames = HeaderFields::names();
    for (int i = 0; i < headerNames.size(); ++i) v.header.set(i, header.value(headerNames.at(i)));
    const QStringList& names = LineFields::names();
    QVector<int> fields;
    // fieldIndex gives a negative index for a name the lines dataset lacks, and that place is then
    // left unset in every line.
    for (const QString& name : names) fields << lines.fieldIndex(name);
    v.lines.reserve(lines.recordCount());
    for (int row = 0; row < lines.recordCount(); ++row) {
        LineFields line;
        for (int i = 0; i < names.size(); ++i)
            if (fields[i] >= 0) line.set(i, lines.rowValue(row, fields[i]));
        v.lines.push_back(std::move(line));
    }
    return v;
}

QStringList decisionSummary(db::Connection& conn, const db::Table& header, const db::Table& lines) {
    const QString orderno = gbk::rtrim(header.value(QStringLiteral("orderno")).toString());
    const Version shown = shownVersion(header, lines);
    const QVector<ArchiveEntry> archives = readArchives(conn, orderno);
    if (archives.isEmpty()) return summary(shown, std::nullopt);
    // The newest copy, as readArchives lists them newest first.
    const ArchiveEntry& last = archives.first();
    return summary(shown, readArchived(conn, orderno, last.info.archiveNo), last.info);
}

}  // namespace corvane::contract_diff
