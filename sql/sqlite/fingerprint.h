#pragma once
#include <QString>
#include <optional>

struct sqlite3;

// The fingerprint of a contract's content on the embedded engine: the canonical text that
// contract_fingerprint_text() writes on PostgreSQL (sql/postgres/schema.sql), written here
// from the stored rows, and its SHA-256.
namespace corvane::sqlite_procs {

// The canonical text of the contract numbered orderno (compared without trailing blanks), or
// with an archive number of its archived copy of that number (backup_ordera, backup_orderb);
// a null string when there is none. Throws DbError when the rows cannot be read.
QString fingerprintText(sqlite3* handle, const QString& orderno,
                        std::optional<int> archiveNo = std::nullopt);
// SHA-256 of the text's UTF-8 bytes in lower-case hex; a null string when there is none.
QString fingerprint(sqlite3* handle, const QString& orderno,
                    std::optional<int> archiveNo = std::nullopt);

// A number as PostgreSQL writes round(v::numeric, 4): the double taken at 15 significant
// digits, rounded to 4 decimals with halves away from zero, no exponent, no negative zero.
QString fourDecimals(double v);

// Adds contract_fingerprint(orderno) and archive_fingerprint(orderno, archive_no) to a
// connection.
void addFunctions(sqlite3* handle);

}  // namespace corvane::sqlite_procs
