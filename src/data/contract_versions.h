#pragma once
#include <QString>
#include <QVector>

#include "data/contract_diff.h"

namespace corvane {

namespace db {
class Connection;
class Table;
}  // namespace db

// The versions of a contract as the library keeps them, read for comparing.
namespace contract_diff {

// One archived copy as the history lists it.
struct ArchiveEntry {
    ArchiveInfo info;
    QVariant totalAmount;
    QStringList signers;  // department manager, finance checker, general manager, chairman
};

Version readCurrent(db::Connection& conn, const QString& orderno);
Version readArchived(db::Connection& conn, const QString& orderno, int archiveNo);
// Newest first; empty for a contract never amended.
QVector<ArchiveEntry> readArchives(db::Connection& conn, const QString& orderno);
// The version the window shows: the header's current row and every line of the lines
// dataset, pending changes included.
Version shownVersion(const db::Table& header, const db::Table& lines);

// What a signer or the applying author reads before deciding: the shown contract against its
// latest archived copy, or the first-signature summary when it has none.
QStringList decisionSummary(db::Connection& conn, const db::Table& header, const db::Table& lines);

}  // namespace contract_diff
}  // namespace corvane
