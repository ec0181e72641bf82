#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "seed.h"

// How the database tool reaches one database of a target and writes rows into it. The
// engine follows the server name, as in the host record: SQLite files in a folder or
// databases on a PostgreSQL server.
namespace corvane::seed {

// Whether the target is a PostgreSQL server ("postgres://HOST[:PORT]").
bool isPostgres(const Target& t);
// The folder of an SQLite target, absolute; empty for other engines.
QString sqliteFolder(const Target& t);
// The file of one database of an SQLite target.
QString sqliteFile(const Target& t, const QString& dbName);

// The four database names of a target.
QStringList databaseNames(const Target& t);
// Which of the target's databases exist (files in the folder, databases on the server).
QStringList existingDatabases(const Target& t);
// PostgreSQL: creates the named databases that are missing / drops the named ones,
// closing other sessions on them. SQLite: files appear when opened / are removed.
void createDatabases(const Target& t, const QStringList& names);
void dropDatabases(const Target& t, const QStringList& names);
// PostgreSQL: a new database as a copy of another on the same server.
void copyDatabase(const Target& t, const QString& from, const QString& to);

// An open database, closed and unregistered when the handle goes.
class DbHandle {
  public:
    DbHandle(const Target& t, const QString& dbName);
    ~DbHandle();
    DbHandle(const DbHandle&) = delete;
    DbHandle& operator=(const DbHandle&) = delete;
    QSqlDatabase& db() { return db_; }

    // Runs one statement with positional values; throws DbError with the engine's message.
    QSqlQuery exec(const QString& sql, const QVariantList& values = {});
    void begin();
    void commit();

    bool postgres() const { return postgres_; }

  private:
    QString connectionName_;
    QSqlDatabase db_;
    bool postgres_ = false;
};

// Creates the tables (and on a server the functions) of one kind of database:
// "contracts", "pubdict" or "miskernel".
void applySchema(DbHandle& h, const QString& section);

// PostgreSQL: makes the owner role and the module login when missing (on the server's
// maintenance database), and refuses a module login that is a superuser or the owner's.
void createRoles(const Target& t);
// PostgreSQL: gives one database's objects to the owner and sets the module login's grants
// for its kind ("contracts", "pubdict" or "miskernel"); a contract database gets its link to
// the target's kernel.
void applyAccess(DbHandle& h, const QString& section, const Target& t);

// One prepared insert, reused for every row. Text for char(n) columns is blank-padded to
// n GBK bytes as the server keeps it; dates go in the stored datetime form.
// With rowsPerInsert > 1 rows are sent that many to a statement (a round trip per row
// dominates a bulk load on a server); the rows still held go with flush(), which the
// owner calls before committing.
class TableWriter {
  public:
    TableWriter(DbHandle& h, const QString& table, const QStringList& columns,
                int rowsPerInsert = 1);
    ~TableWriter();
    void insert(const QVariantList& values);
    void flush();

  private:
    QSqlQuery prepared(int rows);

    DbHandle& h_;
    QStringList columns_;
    QSqlQuery q_;        // for a whole batch
    QList<int> widths_;  // fixed width, 0 for other kinds
    QString table_;
    int batch_;
    QVariantList held_;  // the values of the rows not yet sent
};

}  // namespace corvane::seed
