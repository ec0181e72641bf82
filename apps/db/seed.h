#pragma once
#include <QList>
#include <QString>

namespace corvane::seed {

// Where the demo company goes: the server name selects the engine, as in the host record.
struct Target {
    QString server;  // "sqlite:FOLDER" (or a path) or "postgres://HOST[:PORT]"
    QString user;    // server login: on PostgreSQL an administrative one
    QString password;
    // PostgreSQL: the role that owns the tables and functions, and the login the module works
    // with, which may not write signatures nor read the password numbers. Each is made when
    // missing; a password given is set on it.
    QString owner = QStringLiteral("corvane_owner");
    QString ownerPassword;
    QString moduleUser = QStringLiteral("corvane_module");
    QString modulePassword;
    QString dbOrder = QStringLiteral("ctr_current");
    QString dbOrderHistory = QStringLiteral("ctr_history");
    QString dbPubdict = QStringLiteral("pubdict");
    QString dbMiskernel = QStringLiteral("miskernel");
};

// Creates the four databases (those missing) with their tables and procedures; existing
// tables are kept.
void createSchema(const Target& t);
// Creates the databases and fills the demo company.
void createDemo(const Target& t);
// Brings the databases of a library made by an earlier version to the current schema (new
// tables, functions and triggers; every row kept). Running it again changes nothing. Throws
// DbError when one of the databases is missing.
void upgradeLibrary(const Target& t);
// Every standing signature, in the current and the history contract library, whose contract
// no longer matches the fingerprint recorded with it.
struct Mismatch {
    QString library;  // the database's name
    QString orderno, level, signer, signedAt;
};
QList<Mismatch> verifyLibrary(const Target& t);
// Adds count purchase contracts (with lines) to the current contract database.
void bulkFill(const Target& t, int count);
// PostgreSQL: the owner and the module login (made when missing), the objects given to the
// owner, the kernel link of the contract databases and the module login's grants, on the
// four databases, which must have their tables. Nothing on other engines.
void applyAccess(const Target& t);

}  // namespace corvane::seed
