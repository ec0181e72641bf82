#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/db/backend.h"

namespace corvane::test {

// Writes a file database "ctr" in folder from the statements, each of which must succeed
// (a failing one is reported with the engine's message). Answers whether all did.
[[nodiscard]] bool makeSmallDb(const QString& folder, const QStringList& statements);

// The connection parameters that open that database the way the module names one.
QStringList smallDbParams(const QString& folder, const QString& mode = "READ/WRITE");

// A small database of a test's own on one engine, made from the test's own statements: a
// file in a temporary folder, or a database with a name of its own on the PostgreSQL test
// server (as its administrative login), dropped again when it goes.
class SmallDb {
  public:
    explicit SmallDb(db::Engine engine);
    ~SmallDb();
    SmallDb(const SmallDb&) = delete;
    SmallDb& operator=(const SmallDb&) = delete;

    db::Engine engine() const { return engine_; }
    // Runs the statements, each of which must succeed (a failing one is reported with the
    // engine's message). Answers whether all did.
    [[nodiscard]] bool make(const QStringList& statements);
    // The connection parameters that open it the way the module names a database; another
    // database name gives those of a database of that name on the same server.
    QStringList params(const QString& mode = "READ/WRITE", const QString& name = {}) const;
    // The SQLite folder (empty on PostgreSQL).
    QString folder() const { return dir_.path(); }

  private:
    db::Engine engine_;
    QTemporaryDir dir_;
    QString name_;  // the database's name on the server
};

}  // namespace corvane::test
