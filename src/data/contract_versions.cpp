#include "data/contract_versions.h"

#include "platform/db/connection.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"
#include "platform/db/table.h"

namespace corvane::contract_diff {

namespace {

// The statements' columns, in their order: the header's as compared, the lines' with the id
// before them.
QStringList headerNames() {
    QStringList names;
    for (const Column& c : headerColumns()) names << QLatin1String(c.name);
    return names;
}
QStringList lineNames() {
    QStringList names{QStringLiteral("id")};
    for (const Column& c : lineColumns()) names << QLatin1String(c.name);
    return names;
}

// The names in key order (the very strings the comparison walks) with their place in the
// row, and a map of those keys without values: a row's map is a copy of it (the tree copied
// as it stands, no name compared) with the row's values moved in, front to back.
struct Places {
    QStringList names;
    QVector<int> places;
    QVariantMap blank;
    Places(const QStringList& keys, const QStringList& columns) : names(keys) {
        for (const QString& n : names) {
            places << int(columns.indexOf(n));
            blank.insert(blank.cend(), n, QVariant());
        }
    }
};

QVariantMap named(const Places& p, QVector<QVariant>& values) {
    QVariantMap m = p.blank;
    int i = 0;
    for (auto it = m.begin(); it != m.end(); ++it, ++i) {
        const int place = p.places[i];
        if (place >= 0 && place < values.size()) it.value() = std::move(values[place]);
    }
    return m;
}

Version read(db::Connection& conn, QLatin1String header, QLatin1String lines,
             const QVariantMap& binds) {
    Version v;
    static const Places h(headerKeys(), headerNames()), l(lineKeys(), lineNames());
    conn.select(conn.statement(header), binds,
                [&](QVector<QVariant>& row) { v.header = named(h, row); });
    conn.select(conn.statement(lines), binds,
                [&](QVector<QVariant>& row) { v.lines.push_back(named(l, row)); });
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
                    e.info.archived = row.value(1).toDateTime();
                    if (!e.info.archived.isValid())
                        e.info.archived =
                            QDateTime::fromString(row.value(1).toString(), Qt::ISODateWithMs);
                    e.info.archivedBy = gbk::rtrim(row.value(2).toString());
                    e.totalAmount = row.value(3);
                    for (int i = 4; i < 8; ++i) e.signers << gbk::rtrim(row.value(i).toString());
                    out.push_back(e);
                });
    return out;
}

Version shownVersion(const db::Table& header, const db::Table& lines) {
    Version v;
    for (const QString& name : headerKeys()) v.header.insert(name, header.value(name));
    const QStringList& names = lineKeys();
    QVector<int> fields;
    for (const QString& name : names) fields << lines.fieldIndex(name);
    for (int row = 0; row < lines.recordCount(); ++row) {
        QVariantMap line;
        for (int i = 0; i < names.size(); ++i)
            if (fields[i] >= 0) line.insert(names[i], lines.rowValue(row, fields[i]));
        v.lines.push_back(line);
    }
    return v;
}

QStringList decisionSummary(db::Connection& conn, const db::Table& header, const db::Table& lines) {
    const QString orderno = gbk::rtrim(header.value(QStringLiteral("orderno")).toString());
    const Version shown = shownVersion(header, lines);
    const QVector<ArchiveEntry> archives = readArchives(conn, orderno);
    if (archives.isEmpty()) return summary(shown, std::nullopt);
    const ArchiveEntry& last = archives.first();
    return summary(shown, readArchived(conn, orderno, last.info.archiveNo), last.info);
}

}  // namespace corvane::contract_diff
