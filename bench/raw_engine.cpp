/*
 * Runs the benchmark's yardstick statements straight through the sqlite3 and libpq C APIs.
 * rawValue turns the client layer's QVariant binds into RawValue. RawDb keeps one statement per
 * distinct text: the id that prepare returns indexes texts_, markers_ and the subclass's own list
 * (stmts_ or names_), which all grow in the same order. A caller therefore prepares first, then
 * gets the values in marker order from values() and passes them to run, firstRow or rows. open
 * makes a connection of its own; attach wraps the handle a Qt driver already holds and never
 * closes it.
 */
#include "raw_engine.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <cstdio>
#include <stdexcept>

#include "apps/db/store.h"
#include "platform/db/backend.h"
#include "sql/sqlite/fingerprint.h"

namespace corvane::bench {

// A null or invalid variant stays Null. Integer types and bool become Int, so true binds 1. Float
// and Double become Real. A date-time binds as the wall-clock text the store writes, and any other
// type binds as its toString() text.
RawValue rawValue(const QVariant& v) {
    RawValue r;
    if (v.isNull() || !v.isValid()) return r;
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::Bool:
            r.kind = RawValue::Int;
            r.i = v.toLongLong();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            r.kind = RawValue::Real;
            r.d = v.toDouble();
            break;
        case QMetaType::QByteArray:
            r.kind = RawValue::Blob;
            r.s = v.toByteArray().toStdString();
            break;
        case QMetaType::QDateTime:
            r.kind = RawValue::Text;
            r.s = db::wallTimeText(db::wallTime(v)).toStdString();
            break;
        default:
            r.kind = RawValue::Text;
            r.s = v.toString().toStdString();
    }
    return r;
}

// A linear search by exact text reuses an earlier id. The text is recorded only after
// prepareOnEngine returns. If the engine throws, nothing is added, the lists stay aligned and the
// next prepare gets the same id again.
int RawDb::prepare(const QString& sql) {
    const int known = texts_.indexOf(sql);
    if (known >= 0) return known;
    const int id = int(texts_.size());
    markers_.push_back(prepareOnEngine(sql, id));
    texts_ << sql;
    return id;
}

// There is one value per marker, in marker order. A '?' marker (empty name) gets a Null
// placeholder for the caller to overwrite. A name missing from binds gives an invalid QVariant,
// which rawValue turns into Null. markers_.at throws for an id never prepared.
std::vector<RawValue> RawDb::values(int stmt, const QVariantMap& binds) const {
    std::vector<RawValue> out;
    for (const QString& name : markers_.at(stmt))
        out.push_back(name.isEmpty() ? RawValue() : rawValue(binds.value(name)));
    return out;
}

// A single '?' marker is enough. A statement without any markers counts as not positional.
bool RawDb::positional(int stmt) const {
    for (const QString& name : markers_.at(stmt))
        if (name.isEmpty()) return true;
    return false;
}

namespace {

class RawSqlite : public RawDb {
  public:
    // sqlite3_open_v2 can hand back a handle even when it fails, so the message is copied before
    // that handle is closed. The busy timeout makes a locked database wait up to 5000 ms before
    // the engine reports SQLITE_BUSY.
    RawSqlite(const QString& file, bool readOnly) : owned_(true) {
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        if (sqlite3_open_v2(file.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string e = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw std::runtime_error(e);
        }
        sqlite3_busy_timeout(db_, 5000);
        // The functions the schema's statements and triggers call, as the backend adds them
        // to each of its connections: the contract's fingerprint, and corvane_procedure(),
        // false here since no server procedure ever runs on this connection.
        sqlite_procs::addFunctions(db_);
        sqlite3_create_function_v2(
            db_, "corvane_procedure", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }, nullptr,
            nullptr, nullptr);
    }
    // owned_ is false here, so the destructor finalizes the statements prepared here but leaves
    // the connection to the driver.
    explicit RawSqlite(sqlite3* db) : db_(db), owned_(false) {}
    ~RawSqlite() override {
        for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
        if (owned_) sqlite3_close(db_);
    }
    void exec(const char* sql) override {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
    // IMMEDIATE takes the write lock at the begin, not at the first write.
    const char* begin() const override { return "BEGIN IMMEDIATE"; }
    void ping() override { exec("select 1"); }

    // Every column of every row is folded into checksum_, so no read can be skipped. The statement
    // is reset before rc is checked, which leaves it reusable even after an error. With no result
    // columns, the count is sqlite3_changes. For example, an update that touches 3 rows returns 3.
    long long run(int stmt, const std::vector<RawValue>& values) override {
        sqlite3_stmt* s = bound(stmt, values);
        const int n = sqlite3_column_count(s);
        long long rows = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(s, c)) {
                    case SQLITE_INTEGER:
                        checksum_ += sqlite3_column_int64(s, c);
                        break;
                    case SQLITE_FLOAT:
                        checksum_ += static_cast<unsigned long long>(sqlite3_column_double(s, c));
                        break;
                    case SQLITE_TEXT: {
                        const unsigned char* t = sqlite3_column_text(s, c);
                        const int bytes = sqlite3_column_bytes(s, c);
                        checksum_ += bytes + (bytes > 0 ? t[0] : 0);
                        break;
                    }
                    case SQLITE_BLOB: {
                        const void* b = sqlite3_column_blob(s, c);
                        checksum_ += sqlite3_column_bytes(s, c) + (b ? 1 : 0);
                        break;
                    }
                    default:
                        break;
                }
            }
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) fail();
        return n > 0 ? rows : sqlite3_changes(db_);
    }

    // A limit of 1 makes read stop stepping after the first row; the statement is still reset.
    std::vector<RawValue> firstRow(int stmt, const std::vector<RawValue>& values) override {
        std::vector<std::vector<RawValue>> all = read(stmt, values, 1);
        return all.empty() ? std::vector<RawValue>() : std::move(all.front());
    }
    std::vector<std::vector<RawValue>> rows(int stmt,
                                            const std::vector<RawValue>& values) override {
        return read(stmt, values, -1);
    }

  protected:
    // The one-character prefix is cut from each parameter name, so ":id" answers "id". An
    // anonymous '?' has no name and answers "". The statement is pushed before its names are read,
    // so its index in stmts_ equals the id prepare hands out.
    QStringList prepareOnEngine(const QString& sql, int) override {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT,
                               &s, nullptr) != SQLITE_OK)
            fail();
        stmts_.push_back(s);
        QStringList names;
        for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
            const char* name = sqlite3_bind_parameter_name(s, i);
            names << (name ? QString::fromUtf8(name + 1) : QString());
        }
        return names;
    }

  private:
    // Up to limit rows (all for -1), each column as the engine hands it out.
    std::vector<std::vector<RawValue>> read(int stmt, const std::vector<RawValue>& values,
                                            int limit) {
        // The limit is tested before stepping, so with a limit of 1 the engine is never asked for
        // a second row. rc then stays SQLITE_ROW, which is not counted as a failure.
        sqlite3_stmt* s = bound(stmt, values);
        std::vector<std::vector<RawValue>> out;
        int rc = SQLITE_DONE;
        while ((limit < 0 || int(out.size()) < limit) && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::vector<RawValue>& row = out.emplace_back();
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                RawValue v;
                switch (sqlite3_column_type(s, c)) {
                    case SQLITE_INTEGER:
                        v.kind = RawValue::Int;
                        v.i = sqlite3_column_int64(s, c);
                        break;
                    case SQLITE_FLOAT:
                        v.kind = RawValue::Real;
                        v.d = sqlite3_column_double(s, c);
                        break;
                    case SQLITE_TEXT:
                    case SQLITE_BLOB:
                        v.kind = sqlite3_column_type(s, c) == SQLITE_TEXT ? RawValue::Text
                                                                          : RawValue::Blob;
                        // Text and blobs are both copied as raw bytes. A zero-length value keeps s
                        // empty, and a SQL NULL falls to default and stays Null.
                        if (const int bytes = sqlite3_column_bytes(s, c); bytes > 0)
                            v.s.assign(static_cast<const char*>(sqlite3_column_blob(s, c)), bytes);
                        break;
                    default:
                        break;
                }
                row.push_back(v);
            }
        }
        const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        sqlite3_reset(s);
        if (failed) fail();
        return out;
    }
    // SQLite numbers its parameters from 1, hence i + 1. SQLITE_STATIC means SQLite does not copy
    // the bytes, so values must stay alive until stepping ends; run and read both finish stepping
    // before they return.
    sqlite3_stmt* bound(int stmt, const std::vector<RawValue>& values) {
        sqlite3_stmt* s = stmts_.at(stmt);
        for (int i = 0; i < int(values.size()); ++i) {
            const RawValue& v = values[i];
            switch (v.kind) {
                case RawValue::Null:
                    sqlite3_bind_null(s, i + 1);
                    break;
                case RawValue::Int:
                    sqlite3_bind_int64(s, i + 1, v.i);
                    break;
                case RawValue::Real:
                    sqlite3_bind_double(s, i + 1, v.d);
                    break;
                case RawValue::Text:
                    sqlite3_bind_text(s, i + 1, v.s.data(), int(v.s.size()), SQLITE_STATIC);
                    break;
                case RawValue::Blob:
                    sqlite3_bind_blob(s, i + 1, v.s.data(), int(v.s.size()), SQLITE_STATIC);
                    break;
            }
        }
        return s;
    }
    // The error is the connection's most recent message.
    [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }
    sqlite3* db_ = nullptr;
    bool owned_;
    std::vector<sqlite3_stmt*> stmts_;
};

class RawPostgres : public RawDb {
  public:
    // host and port come from the target's server name. The byte arrays hold the strings until
    // PQconnectdbParams returns. An expand_dbname of 0 takes dbname literally. Even a failed
    // connection object must be freed with PQfinish.
    RawPostgres(const QString& server, const QString& user, const QString& dbName) : owned_(true) {
        const db::ServerName pg = db::parseServerName(server);
        const char* keys[] = {"host", "port", "user", "dbname", nullptr};
        const QByteArray host = pg.host.toUtf8(), port = QByteArray::number(pg.port),
                         login = user.toUtf8(), name = dbName.toUtf8();
        const char* values[] = {host.constData(), port.constData(), login.constData(),
                                name.constData(), nullptr};
        pg_ = PQconnectdbParams(keys, values, 0);
        if (PQstatus(pg_) != CONNECTION_OK) {
            const std::string e = PQerrorMessage(pg_);
            PQfinish(pg_);
            throw std::runtime_error(e);
        }
    }
    // This wraps the driver's session. The statements prepared here as bench_raw_N stay on that
    // session after this object is gone.
    explicit RawPostgres(PGconn* pg) : pg_(pg), owned_(false) {}
    ~RawPostgres() override {
        if (owned_) PQfinish(pg_);
    }
    // Only PGRES_COMMAND_OK passes, so a statement that returns rows throws here; ping expects
    // rows instead.
    void exec(const char* sql) override {
        PGresult* r = PQexec(pg_, sql);
        check(r, PGRES_COMMAND_OK);
        PQclear(r);
    }
    const char* begin() const override { return "BEGIN"; }
    void ping() override {
        PGresult* r = PQexec(pg_, "select 1");
        check(r, PGRES_TUPLES_OK);
        PQclear(r);
    }

    // The result's own status picks the path. Rows: each value adds its length plus its first byte
    // to checksum_, and a NULL reads as "" and adds 0. Otherwise PQcmdTuples gives the affected
    // count, which is "" and thus 0 for commands such as BEGIN. Any other status, an error
    // included, fails check.
    long long run(int stmt, const std::vector<RawValue>& values) override {
        PGresult* r = execute(stmt, values);
        const bool tuples = PQresultStatus(r) == PGRES_TUPLES_OK;
        check(r, tuples ? PGRES_TUPLES_OK : PGRES_COMMAND_OK);
        long long rows = 0;
        if (tuples) {
            rows = PQntuples(r);
            const int n = PQnfields(r);
            for (int row = 0; row < rows; ++row)
                for (int c = 0; c < n; ++c) {
                    const char* t = PQgetvalue(r, row, c);
                    checksum_ += PQgetlength(r, row, c) + static_cast<unsigned char>(t[0]);
                }
        } else {
            rows = std::atoll(PQcmdTuples(r));
        }
        PQclear(r);
        return rows;
    }

    // The server sends the whole result anyway, so all rows are read and only the first is kept.
    std::vector<RawValue> firstRow(int stmt, const std::vector<RawValue>& values) override {
        std::vector<std::vector<RawValue>> all = rows(stmt, values);
        return all.empty() ? std::vector<RawValue>() : std::move(all.front());
    }
    // Every non-null value comes back as text, whatever its column type. PQgetisnull keeps NULL
    // apart from an empty string.
    std::vector<std::vector<RawValue>> rows(int stmt,
                                            const std::vector<RawValue>& values) override {
        PGresult* r = execute(stmt, values);
        check(r, PGRES_TUPLES_OK);
        std::vector<std::vector<RawValue>> out(PQntuples(r));
        for (int row = 0; row < PQntuples(r); ++row)
            for (int c = 0; c < PQnfields(r); ++c) {
                RawValue v;
                if (!PQgetisnull(r, row, c)) {
                    v.kind = RawValue::Text;
                    v.s.assign(PQgetvalue(r, row, c), PQgetlength(r, row, c));
                }
                out[row].push_back(v);
            }
        PQclear(r);
        return out;
    }

  protected:
    // Quoted text matches group 1 and is copied unchanged. The look-behind keeps "::int" casts and
    // "a:b" from counting as markers. For example, "where a = :x and b = :x" becomes "where a = $1
    // and b = $2" with the names {"x", "x"}. With no types given, the server infers each
    // parameter's type. The id makes the name unique on this session.
    QStringList prepareOnEngine(const QString& sql, int id) override {
        // Markers outside quoted text as the server numbers them, each in turn, as the driver
        // sends them: a name used twice is two parameters, each typed where it stands.
        static const QRegularExpression marker(
            QStringLiteral(R"(('[^']*'|"[^"]*")|(\?)|(?<![:\w]):([A-Za-z_]\w*))"));
        QStringList names;
        QString text;
        qsizetype from = 0;
        auto it = marker.globalMatch(sql);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.capturedLength(1) > 0) continue;
            names << m.captured(3);
            text += sql.mid(from, m.capturedStart(0) - from);
            text += QStringLiteral("$%1").arg(names.size());
            from = m.capturedEnd(0);
        }
        text += sql.mid(from);
        const std::string name = "bench_raw_" + std::to_string(id);
        PGresult* r = PQprepare(pg_, name.c_str(), text.toUtf8().constData(), 0, nullptr);
        check(r, PGRES_COMMAND_OK);
        PQclear(r);
        names_.push_back(name);
        return names;
    }

  private:
    // Runs a prepared statement with the values as text parameters (each value's text made
    // here, as a client of libpq makes it).
    PGresult* execute(int stmt, const std::vector<RawValue>& values) {
        // A Null value leaves its pointer null, which libpq sends as SQL NULL. %.17g gives enough
        // digits to round-trip a double. A blob goes as bytea hex text, so bytes 01 AB become
        // "\x01ab". texts is never resized after c_str is taken, so every pointer stays valid
        // through the call.
        std::vector<std::string> texts(values.size());
        std::vector<const char*> params(values.size(), nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            const RawValue& v = values[i];
            switch (v.kind) {
                case RawValue::Null:
                    continue;
                case RawValue::Int:
                    texts[i] = std::to_string(v.i);
                    break;
                case RawValue::Real: {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.17g", v.d);
                    texts[i] = buf;
                    break;
                }
                case RawValue::Text:
                    texts[i] = v.s;
                    break;
                case RawValue::Blob:
                    texts[i] = "\\x" + QByteArray::fromStdString(v.s).toHex().toStdString();
                    break;
            }
            params[i] = texts[i].c_str();
        }
        return PQexecPrepared(pg_, names_.at(stmt).c_str(), int(params.size()), params.data(),
                              nullptr, nullptr, 0);
    }
    // A null result (no memory or a lost connection) falls back to the connection's message. The
    // result is cleared before the throw so it is not leaked.
    void check(PGresult* r, ExecStatusType expected) {
        if (r && PQresultStatus(r) == expected) return;
        const std::string e = r ? PQresultErrorMessage(r) : PQerrorMessage(pg_);
        PQclear(r);
        throw std::runtime_error(e);
    }
    PGconn* pg_ = nullptr;
    bool owned_;
    std::vector<std::string> names_;
};

}  // namespace

// readOnly applies only to the SQLite file; a PostgreSQL session opens as the target's user
// regardless.
std::unique_ptr<RawDb> RawDb::open(const seed::Target& target, const QString& dbName,
                                   bool readOnly) {
    if (seed::isPostgres(target))
        return std::make_unique<RawPostgres>(target.server, target.user, dbName);
    return std::make_unique<RawSqlite>(seed::sqliteFile(target, dbName), readOnly);
}

// The driver's handle variant is told apart by its type name: "sqlite3*" for SQLite, and "PGconn*"
// or "pg_conn*" for PostgreSQL. Its data is the pointer itself, read through constData. A database
// without a driver, or with another kind of handle, throws.
std::unique_ptr<RawDb> RawDb::attach(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return std::make_unique<RawSqlite>(*static_cast<sqlite3* const*>(handle.constData()));
    if (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0)
        return std::make_unique<RawPostgres>(*static_cast<PGconn* const*>(handle.constData()));
    throw std::runtime_error("no C API handle behind this connection");
}

}  // namespace corvane::bench
