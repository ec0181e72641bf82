#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// The server procedures of the embedded engine. Each runs inside the transaction the
// caller opened (BEGIN IMMEDIATE, so concurrent callers are serialized by SQLite's write
// lock) and throws corvane::db::DbError when it cannot do its work.
namespace corvane::sqlite_procs {

// Inputs and outputs are named with their "@"; the answer also holds "@RETURN_VALUE" (0).
QVariantMap call(QSqlDatabase& db, const QString& name, const QVariantMap& inputs);

// The number kept in users.sign_password for a typed signature password: SHA-256 of the
// number's decimal text, first four bytes big-endian, sign bit cleared. Throws DbError
// when the text is not a whole number.
int passwordNumber(const QString& typed);

// Period group of a contract number for a year: 2003 to 2009 one digit, otherwise the
// year's last two digits.
QString periodGroup(int year);

// Pending-signature letter for an application: "Z" department manager and a general
// manager level, "W" department manager only, "X" general manager levels only, " " none.
QString applicationLetter(bool departManager, bool generalManager, bool onDuty);

// Makes these the procedures the SQLite backend runs.
void install();

// Whether a procedure of that name exists (names compared without case).
bool has(const QString& name);

}  // namespace corvane::sqlite_procs
