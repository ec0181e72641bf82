#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <memory>

#include "platform/db/columns.h"

struct sqlite3;

namespace corvane::db {

class Backend;
class Catalog;
class Connection;

enum class Engine { Sqlite, Postgres, SqlServer };

// A statement prepared once on a connection and run again with new values bound to its
// positional '?' markers: what a save sends row after row. Engines with a C API at hand
// run it through that API on the driver's own connection handle, without the per-value
// work of the generic driver layer.
// One column of a row as the engine keeps it: a whole number, a real, UTF-8 text (good until
// the next row) or null. A server hands every value as text.
struct Cell {
    enum class Is : quint8 { Null, Whole, Real, Text };
    Is is = Is::Null;
    qint64 whole = 0;
    double real = 0;
    const char* text = nullptr;
    int length = 0;
};

class Statement {
  public:
    explicit Statement(const QString& text) : text_(text) {}
    virtual ~Statement() = default;
    const QString& text() const { return text_; }
    // Values as the engine stores them (Backend::toDb), by position from 0.
    virtual void bind(int pos, const QVariant& value) = 0;
    // Fixed-width text padded (or cut) to width GBK bytes as it is bound, where the
    // statement can do so without making the padded text first; false where it cannot.
    virtual bool bindFixed(int pos, const QString& text, int width) {
        Q_UNUSED(pos);
        Q_UNUSED(text);
        Q_UNUSED(width);
        return false;
    }
    // Runs it with the values bound; throws like Connection::exec.
    virtual void exec() = 0;
    virtual int rowsAffected() const = 0;
    // The serial value a row inserted by it got (see Backend::insertText).
    virtual QVariant insertedSerial() = 0;

    // Statements made by Backend::prepareSelect take their values by the names of their
    // :name markers (a marker with no value binds null) and hand back rows.
    virtual void bindNamed(const QVariantMap& binds);
    // Runs it and hands each row's values to row, as the driver would give them (integers
    // as qint64 or int, floats as double, text as QString, nulls invalid). The handler may
    // take the vector (move from it): the next row gets a fresh one.
    virtual void selectRows(const std::function<void(QVector<QVariant>&)>& row);
    // Runs it and hands each row read for the given columns (a table's, in the order
    // selected): values in the client's form (Backend::fromDb) and, where any of them differs
    // from the form the engine gave, the values as read (null when they are the values
    // themselves). The handler may take both vectors. An engine that knows each value's
    // storage type makes the client's form straight away, without a second value per column.
    using ClientRow = std::function<void(QVector<QVariant>& values, QVector<QVariant>* asRead)>;
    virtual void selectClientRows(const Backend& be, const QList<ColumnInfo>& columns,
                                  const ClientRow& row);
    // Runs it and hands each row's columns as UTF-8 text (a null as a null pointer): what a
    // long list of texts is read with, without a value object per column.
    // A server hands such a list over in batches through a cursor by default, so the client
    // holds one batch beside what the caller keeps; read whole, the server may share the
    // work among its workers (it never does for a cursor) while the client holds it all.
    using TextRow = std::function<void(const char* const* text, const int* length, int count)>;
    enum class TextRead { Batched, Whole };
    virtual void selectText(const TextRow& row, TextRead how = TextRead::Batched);
    // Runs it and hands each row's columns as the engine keeps them (Cell): what a reader
    // that compares stored values takes, without a value object or a number written as
    // text. A server's values come as text, its whole result in one round trip.
    using CellRow = std::function<void(const Cell* cells, int count)>;
    virtual void selectCells(const CellRow& row);
    // Names and kinds of the result's columns, as of the last run (or the preparation,
    // where the engine tells them before running).
    const QList<ColumnInfo>& resultColumns() const { return resultColumns_; }

  protected:
    QList<ColumnInfo> resultColumns_;

  private:
    QString text_;
};

// Whether text an engine hands over as UTF-8 is plain ASCII equal to have: a column that
// reads the same text as the row before hands that QString out again.
inline bool sameAscii(const QString& have, const char* utf8, int length) {
    if (have.size() != length) return false;
    const QChar* c = have.constData();
    for (int k = 0; k < length; ++k)
        if (static_cast<unsigned char>(utf8[k]) >= 0x80 || c[k].unicode() != char16_t(utf8[k]))
            return false;
    return true;
}

// What the client layer asks of one database engine. Everything that differs between
// engines is here or in the engine's Catalog.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual Engine engine() const = 0;
    virtual const Catalog& catalog() const = 0;

    // Opens db for the connection's parameter list (DATABASE NAME, SERVER NAME, ...).
    // Throws DbError with the engine's message when it cannot.
    virtual void open(QSqlDatabase& db, const Connection& conn) = 0;

    virtual void begin(QSqlDatabase& db) = 0;
    virtual void commit(QSqlDatabase& db) = 0;
    virtual void rollback(QSqlDatabase& db) = 0;

    // Columns of a table as the server declares them, in table order.
    virtual QList<ColumnInfo> columns(QSqlDatabase& db, const QString& table) = 0;
    // The table name as this engine writes it ("dbo.ordera" -> "ordera" where there is no dbo).
    // Engines without the dbo schema drop the prefix; SQL Server keeps the name as written.
    virtual QString tableRef(const QString& table) const;
    virtual QString quoteName(const QString& name) const = 0;
    // A condition true when column equals the bound parameter, nulls equal to nulls.
    virtual QString nullSafeEquals(const QString& column, const QString& param) const = 0;
    // Whether a column of this kind can take part in identifying a stored row.
    virtual bool comparable(const ColumnInfo& col) const {
        return col.kind != ColumnKind::Picture && col.kind != ColumnKind::Other;
    }
    // An insert as this engine hands back the serial value the server assigns to
    // serialColumn (none when empty), and that value once the statement ran.
    virtual QString insertText(const QString& insert, const QString& serialColumn) const {
        Q_UNUSED(serialColumn);
        return insert;
    }
    virtual QVariant insertedSerial(QSqlQuery& q, const QString& serialColumn) const;
    // Prepares a statement with positional '?' markers for running again and again; the
    // default goes through the generic driver layer (QSqlQuery).
    virtual std::unique_ptr<Statement> prepare(QSqlDatabase& db, const QString& sql);
    // Prepares a statement with :name markers (a select, or any statement run by name) for
    // running again and again with new values; the default goes through the generic driver
    // layer.
    virtual std::unique_ptr<Statement> prepareNamed(QSqlDatabase& db, const QString& sql);

    // The select-list item that reads a column in the form fromDb takes and a statement can
    // bind back exactly (date-times as text, past any zone conversion of the driver).
    virtual QString selectColumn(const ColumnInfo& col) const { return quoteName(col.name); }
    // Value as the engine stores it (fixed text padded, date-times as wall-clock text).
    virtual QVariant toDb(const ColumnInfo& col, const QVariant& value) const;
    // Binds a client value in the form toDb gives it.
    void bindStored(Statement& st, int pos, const ColumnInfo& col, const QVariant& value) const;
    // Value as the client layer holds it (date-times as wall times, see wallTime).
    virtual QVariant fromDb(const ColumnInfo& col, const QVariant& value) const;
    // Whether fromDb would hand the value back as it is.
    static bool inClientForm(const ColumnInfo& col, const QVariant& value);

    // The server's own message for a failed statement, without the driver's decoration.
    virtual QString errorText(const QSqlError& error) const;
    // What a failure means to the user, told by the engine's own codes: another workstation
    // in the way (Busy; Retry when the engine rolled the transaction back for another), the
    // connection gone (Lost), a database that takes no writes (ReadOnly) or has no room left
    // (Full), a key another row holds (Duplicate), or anything else.
    enum class Failure { Other, Busy, Retry, Lost, ReadOnly, Full, Duplicate, Denied };
    virtual Failure failureKind(const QSqlError&) const { return Failure::Other; }
    // Throws for a failed statement the error of its kind (BusyError, RetryableError,
    // ConnectionLostError, ReadOnlyDatabaseError, DatabaseFullError, DuplicateKeyError,
    // DeniedError) with
    // the engine's text as the detail, or DbError with the server's message.
    [[noreturn]] void fail(const QSqlError& error) const;
    // Whether the session db holds takes no writes although the connection asked for them
    // (a file the engine could only open for reading): a write opens it again first.
    virtual bool writesRefused(QSqlDatabase& db, const Connection& conn) const {
        Q_UNUSED(db);
        Q_UNUSED(conn);
        return false;
    }

    // Runs a server procedure: named inputs in, named outputs back.
    virtual QVariantMap callProcedure(Connection& conn, const QString& name,
                                      const QVariantMap& inputs) = 0;
};

// The kind of failure of an SQLite result code (extended codes included); an I/O error is
// told by the system's error number that caused it.
Backend::Failure sqliteFailure(int code, int systemErrno);
// The kind of failure of a PostgreSQL SQLSTATE.
Backend::Failure postgresFailure(const QString& sqlstate);

// The kind of a result column the driver reads as values of this type.
ColumnKind kindOfValueType(int metaTypeId);

// A date-time as the client layer holds it: the wall-clock time as stored, without a zone.
// It is kept in a QDateTime of Qt::UTC only because that spec has no daylight-saving rule
// that could move or refuse a time (02:30 on the night clocks go forward is a stored time
// like any other). A QDateTime in any spec gives its own date and time; text is read in the
// stored forms ("yyyy-MM-dd HH:mm:ss.zzz", a 'T' in place of the blank, fewer or more
// decimals, a date alone). Invalid for what is no date-time.
QDateTime wallTime(const QVariant& value);
// The stored text of a wall time, milliseconds included.
QString wallTimeText(const QDateTime& wall);

// The embedded engine has no server to keep procedures on: the library that implements them
// (sql/sqlite) registers the function that runs one, inside the caller's transaction.
using EmbeddedProcedures = QVariantMap (*)(QSqlDatabase& db, const QString& name,
                                           const QVariantMap& inputs);
void registerSqliteProcedures(EmbeddedProcedures run);
EmbeddedProcedures sqliteProcedures();
// The same library registers the SQL functions the schema's statements call (the contract
// fingerprint); the backend adds them to every connection it opens, together with its own
// corvane_procedure(): true only while a server procedure runs on that connection, which the
// lock's triggers ask before a signature or a pending letter may be cleared.
using EmbeddedFunctions = void (*)(sqlite3* handle);
void registerSqliteFunctions(EmbeddedFunctions add);
// Adds those functions to a connection opened outside the client layer (the tool's, a test's),
// corvane_procedure() answering `procedure` for all its statements.
void addSqliteFunctions(QSqlDatabase& db, bool procedure = false);

// What a server name (the host record's, or corvane-db's SERVER) names. The rule:
//   "sqlite:FOLDER", or a path starting with "/", "./", "../" or "~": SQLite files in
//     that folder; "~" is the home folder and a relative folder is taken from the
//     current one;
//   "postgres://HOST[:PORT]" or "postgresql://...": a PostgreSQL server, port 5432
//     unless given;
//   anything else, the empty name included: a SQL Server reached through ODBC.
struct ServerName {
    Engine engine = Engine::SqlServer;
    QString folder;   // SQLite: absolute and clean
    QString host;     // PostgreSQL: "localhost" when the name has none
    int port = 5432;  // PostgreSQL
    QString server;   // SQL Server: the name as ODBC gets it (trimmed)
};

// Throws DbError, saying what is wrong, for a name of the SQLite or PostgreSQL form that
// cannot be used: "sqlite:" without a folder, "~name", a port that is not a number.
ServerName parseServerName(const QString& serverName);
// The engine alone; never throws.
Engine engineForServer(const QString& serverName);
std::unique_ptr<Backend> makeBackend(Engine engine);

}  // namespace corvane::db
