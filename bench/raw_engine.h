#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <string>
#include <vector>

#include "apps/db/seed.h"

namespace corvane::bench {

// A value as the engines' C APIs take it: typed for sqlite3_bind_*, text for libpq.
struct RawValue {
    enum Kind { Null, Int, Real, Text, Blob } kind = Null;
    long long i = 0;
    double d = 0;
    std::string s;  // text (UTF-8) or blob bytes
};

// The value the client layer would bind for v (date-times as their stored wall-clock text).
RawValue rawValue(const QVariant& v);

// The engine's own C API (sqlite3, libpq) running statements as the client layer sends them:
// each text prepared once, its values bound for every run, every column of every row read.
// The yardstick of the benchmarks: what the engine itself costs for the same work.
class RawDb {
  public:
    virtual ~RawDb() = default;

    // A connection of its own to one database of target (SQLite: the file, read-only when
    // readOnly; PostgreSQL: a session as the target's user).
    static std::unique_ptr<RawDb> open(const seed::Target& target, const QString& dbName,
                                       bool readOnly = false);
    // The client's own connection, through the handle its driver holds (not closed here).
    static std::unique_ptr<RawDb> attach(const QSqlDatabase& db);

    // Transaction control and other statements without values or rows.
    virtual void exec(const char* sql) = 0;
    // The begin the client layer sends for a writing transaction on this engine.
    virtual const char* begin() const = 0;
    // A round trip that reads nothing (select 1).
    virtual void ping() = 0;

    // Prepares a text with :name or '?' markers once; the same text again answers the same
    // statement.
    int prepare(const QString& sql);
    // The values of statement stmt in the order of its markers: by name from binds (a
    // marker without a value binds null); a '?' marker is left null for the caller to fill.
    std::vector<RawValue> values(int stmt, const QVariantMap& binds) const;
    // Whether the statement's markers are '?' (values by position, none by name).
    bool positional(int stmt) const;
    // Runs a prepared statement with these values, reading every column of every row;
    // answers the rows read (a select) or affected (anything else). Throws on an error.
    virtual long long run(int stmt, const std::vector<RawValue>& values) = 0;
    // The first row a select gives, each column as the engine hands it out (SQLite typed,
    // PostgreSQL as text); empty when there is none.
    virtual std::vector<RawValue> firstRow(int stmt, const std::vector<RawValue>& values) = 0;
    // Every row a select gives, the same way.
    virtual std::vector<std::vector<RawValue>> rows(int stmt,
                                                    const std::vector<RawValue>& values) = 0;
    // Prepares, binds and runs in one go (set-up and clean-up work, not timed).
    long long run(const QString& sql, const QVariantMap& binds = {}) {
        const int s = prepare(sql);
        return run(s, values(s, binds));
    }

    // Sum of what the reads saw, so that no read can be left out as unused.
    unsigned long long checksum() const { return checksum_; }

  protected:
    // Prepares text on the engine; answers the statement's marker names in order ("" for
    // a '?' marker).
    virtual QStringList prepareOnEngine(const QString& sql, int id) = 0;
    unsigned long long checksum_ = 0;

  private:
    QStringList texts_;
    std::vector<QStringList> markers_;
};

}  // namespace corvane::bench
