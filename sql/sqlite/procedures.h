#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// The server procedures of the embedded engine. Each runs inside the transaction the
// caller opened (BEGIN IMMEDIATE, so concurrent callers are serialized by SQLite's write
// lock) and throws corvane::db::DbError when it cannot do its work.
namespace corvane::sqlite_procs {

// Inputs and outputs are named with their "@"; the answer also holds "@RETURN_VALUE" (0).
// get_next_orderno_n also takes an optional "@issue_year": the year whose period the
// number belongs to, the server clock's year when it is missing or null; and "@host", the
// workstation the reservation names (a server reads it from the session instead).
QVariantMap call(QSqlDatabase& db, const QString& name, const QVariantMap& inputs);

// The number kept in users.sign_password for a typed signature password: SHA-256 of the
// number's decimal text, first four bytes big-endian, sign bit cleared. Throws DbError
// when the text is not a whole number.
int passwordNumber(const QString& typed);

// Period group of a contract number for a year: 2003 to 2009 one digit; 2000 to 2002 and
// 2010 to 2029 the year's last two digits; from 2030 a letter for the decade and the
// year's last digit ("A0" 2030, "A9" 2039, "B0" 2040, up to "Z9" 2289). The key list
// reads a group as one character only when it is "3" to "9", and its descending byte
// order puts each later year's group above the earlier ones. Throws DbError for a year
// outside 2000 to 2289.
QString periodGroup(int year);

// Pending-signature letter for an application: "Z" department manager and a general
// manager level, "W" department manager only, "X" general manager levels only, " " none.
QString applicationLetter(bool departManager, bool generalManager, bool onDuty);

// Makes these the procedures the SQLite backend runs, and the fingerprint one of the SQL
// functions it adds to its connections.
void install();

// Whether a procedure of that name exists (names compared without case).
bool has(const QString& name);

}  // namespace corvane::sqlite_procs
