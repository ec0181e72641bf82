#include <libpq-fe.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <cstdlib>
#include <typeinfo>

#include "platform/db/backend.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"

namespace corvane::db {
namespace {

QString lastError(const QSqlQuery& q) {
    const QString t = q.lastError().databaseText();
    return t.isEmpty() ? q.lastError().text() : t;
}

void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) throw DbError(lastError(q));
}

// The host tag's workstation part, as the server lists the client.
QString hostTag(const Connection& conn) {
    return conn.param(QStringLiteral("HOST NAME"));
}

// PostgreSQL reports "ERROR:  text", then the statement's position or the function's
// context and "(SQLSTATE)" through the driver; the user sees the text.
QString serverText(const QString& raw) {
    static const QRegularExpression severity(QStringLiteral(R"(^(ERROR|FATAL|PANIC):\s+)"));
    static const QRegularExpression state(QStringLiteral(R"(\s*\(\w{5}\)\s*$)"));
    QString t = raw.section(QLatin1Char('\n'), 0, 0);
    t.remove(state);
    t.remove(severity);
    return t.trimmed();
}

// Behaviour shared by the two server engines.
class ServerBackend : public Backend {
  public:
    void begin(QSqlDatabase& db) override {
        if (!db.transaction()) fail(db.lastError());
    }
    void commit(QSqlDatabase& db) override {
        if (!db.commit()) fail(db.lastError());
    }
    void rollback(QSqlDatabase& db) override { db.rollback(); }
    QString quoteName(const QString& name) const override {
        return QLatin1Char('"') + name + QLatin1Char('"');
    }
    QVariantMap callProcedure(Connection& conn, const QString& name,
                              const QVariantMap& inputs) override {
        // Each engine's catalog holds the call text of the procedure with :markers named after
        // the parameters (without "@"); outputs come back as the columns of one row.
        const QString sql = catalog().text(stmt::procedureCall(name));
        QVariantMap binds;
        for (auto it = inputs.begin(); it != inputs.end(); ++it) {
            // Parameter names are found without regard to case, as on the server.
            QString k = it.key().toLower();
            if (k.startsWith(QLatin1Char('@'))) k = k.mid(1);
            binds.insert(k, it.value());
        }
        QVariantMap out;
        try {
            // Prepared once on the connection: a number drawn for every new contract is
            // one round trip.
            QVector<QVariant> first;
            bool seen = false;
            const QList<ColumnInfo> columns =
                conn.select(sql, binds, [&](QVector<QVariant>& values) {
                    if (!seen) first = values;
                    seen = true;
                });
            for (int i = 0; seen && i < columns.size() && i < first.size(); ++i) {
                QVariant v = first.at(i);
                if (v.metaType().id() == QMetaType::LongLong) v = int(v.toLongLong());
                out.insert(QLatin1Char('@') + columns.at(i).name, v);
            }
        } catch (const DbError& e) {
            // Only the server's own words are cleaned; a failure of a kind the module
            // tells in its own words goes on as it is.
            if (engine() != Engine::Postgres || typeid(e) != typeid(DbError)) throw;
            throw DbError(serverText(e.message()));
        }
        out.insert(QStringLiteral("@RETURN_VALUE"), 0);
        return out;
    }
};

QString pgError(const QSqlError& e) {
    const QString t = serverText(e.databaseText());
    return t.isEmpty() ? e.text() : t;
}

// A value inside a libpq connection string: single-quoted, backslash escapes.
QString connValue(QString v) {
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\''), QLatin1String("\\'"));
    // The driver turns ";" into the option separator; keep the tag in one piece.
    v.replace(QLatin1Char(';'), QLatin1Char(','));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// libpq's own report of a connection it lost carries no SQLSTATE: it is the server's
// connection_failure to the client.
QString withConnectionState(const QString& state, PGconn* c) {
    if (state.isEmpty() && c && PQstatus(c) == CONNECTION_BAD) return QStringLiteral("08006");
    return state;
}

// A failed libpq result (or the connection's error when there is none) as the driver
// would report it, with the server's SQLSTATE; the result is freed.
QSqlError libpqError(PGresult* r, PGconn* c) {
    const QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(c));
    const QString state = withConnectionState(
        QString::fromLatin1(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr), c);
    PQclear(r);
    return QSqlError(QString(), text, QSqlError::StatementError, state);
}

// A statement prepared on the server through libpq on the driver's own connection, its
// values sent as text parameters: one round trip a row, nothing for the server to parse.
class PgStatement : public Statement {
  public:
    // Markers are '?' by position, or :name (named) as the server numbers its parameters.
    PgStatement(const Backend& be, PGconn* c, const QString& sql, bool named)
        : Statement(sql), be_(be), c_(c) {
        static int serial = 0;
        name_ = "corvane_stmt_" + QByteArray::number(++serial);
        QByteArray text;
        int n = 0;
        if (named) {
            text = numberedMarkers(sql, names_).toUtf8();
            n = int(names_.size());
        } else {
            for (const char ch : sql.toUtf8()) {
                if (ch == '?')
                    text += '$' + QByteArray::number(++n);
                else
                    text += ch;
            }
        }
        values_.resize(n);
        pointers_.resize(n);
        text_ = text;
    }
    ~PgStatement() override {
        // The statement goes with the session; one dropped while the session goes on is let go.
        if (prepared_ && PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) == PQTRANS_IDLE)
            PQclear(PQexec(c_, ("DEALLOCATE " + name_).constData()));
    }

    void bind(int pos, const QVariant& v) override {
        if (pos < 0 || pos >= values_.size()) return;
        QByteArray& b = values_[pos];
        if (v.isNull() || !v.isValid()) {
            pointers_[pos] = nullptr;
            return;
        }
        switch (v.metaType().id()) {
            case QMetaType::Double:
            case QMetaType::Float:
                b = QByteArray::number(v.toDouble(), 'g', 17);
                break;
            case QMetaType::Bool:
                b = v.toBool() ? "t" : "f";
                break;
            case QMetaType::QByteArray:
                b = "\\x" + v.toByteArray().toHex();
                break;
            case QMetaType::QDateTime:
                b = wallTimeText(wallTime(v)).toUtf8();
                break;
            default:
                b = v.toString().toUtf8();
        }
        pointers_[pos] = b.constData();
    }

    void exec() override {
        serial_ = QVariant();
        PGresult* r = run();
        const bool rows = r && PQresultStatus(r) == PGRES_TUPLES_OK;
        check(r, rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK);
        affected_ = atoi(PQcmdTuples(r));
        if (rows && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
            serial_ = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
        PQclear(r);
    }

    void bindNamed(const QVariantMap& binds) override {
        for (int i = 0; i < names_.size(); ++i) bind(i, binds.value(names_.at(i)));
    }

    // The whole result comes in one round trip and is read from libpq's buffer, each value
    // in the form Qt's driver gives it.
    void selectRows(const std::function<void(QVector<QVariant>&)>& row) override {
        PGresult* r = run();
        check(r, PGRES_TUPLES_OK);
        describe(r);
        const int n = PQnfields(r), rows = PQntuples(r);
        QVector<QVariant> values(n);
        for (int t = 0; t < rows; ++t) {
            if (values.size() != n) values.resize(n);  // taken by the last row's handler
            for (int i = 0; i < n; ++i) values[i] = value(r, t, i);
            try {
                row(values);
            } catch (...) {
                PQclear(r);
                throw;
            }
        }
        PQclear(r);
    }

    void selectText(const TextRow& row, TextRead how) override {
        if (how == TextRead::Whole) {
            PGresult* r = run();
            check(r, PGRES_TUPLES_OK);
            handText(r, row);
            PQclear(r);
            return;
        }
        const bool own = PQtransactionStatus(c_) == PQTRANS_IDLE;
        // Planned for the whole list, as the statement alone would be, not for its first rows
        // as a cursor otherwise is. Both go in one round trip.
        if (own) command("BEGIN; SET LOCAL cursor_tuple_fraction = 1");
        bool fetching = false;  // a FETCH sent whose result is not taken yet
        try {
            PGresult* d = PQexecParams(
                c_, ("DECLARE corvane_list NO SCROLL CURSOR FOR " + text_).constData(),
                int(pointers_.size()), nullptr, pointers_.constData(), nullptr, nullptr, 0);
            check(d, PGRES_COMMAND_OK);
            PQclear(d);
            static const QByteArray fetch =
                "FETCH FORWARD " + QByteArray::number(batchRows) + " FROM corvane_list";
            PGresult* r = PQexec(c_, fetch.constData());
            for (;;) {
                check(r, PGRES_TUPLES_OK);
                // The next batch is asked for before this one is handed over: the server
                // makes it while the caller takes these rows.
                const bool more = PQntuples(r) == batchRows;
                if (more && !(fetching = PQsendQuery(c_, fetch.constData()))) {
                    PQclear(r);
                    check(nullptr, PGRES_TUPLES_OK);
                }
                try {
                    handText(r, row);
                } catch (...) {
                    PQclear(r);
                    throw;
                }
                PQclear(r);
                if (!more) break;
                r = awaitResult();
                fetching = false;
            }
            // The end of its own transaction closes the cursor.
            command(own ? "COMMIT" : "CLOSE corvane_list");
        } catch (...) {
            if (fetching) PQclear(awaitResult());
            // The cursor goes with the transaction; inside a caller's transaction it is closed.
            PQclear(PQexec(c_, own ? "ROLLBACK" : "CLOSE corvane_list"));
            throw;
        }
    }
    int rowsAffected() const override { return affected_; }
    QVariant insertedSerial() override { return serial_; }

  private:
    void command(const char* sql) {
        PGresult* r = PQexec(c_, sql);
        check(r, PGRES_COMMAND_OK);
        PQclear(r);
    }
    // The result of the query sent last, the connection left ready for the next.
    PGresult* awaitResult() {
        PGresult* r = PQgetResult(c_);
        while (PGresult* extra = PQgetResult(c_)) PQclear(extra);
        return r;
    }
    void handText(PGresult* r, const TextRow& row) {
        describe(r);
        const int fields = PQnfields(r), rows = PQntuples(r);
        QVector<const char*> text(fields);
        QVector<int> length(fields);
        for (int t = 0; t < rows; ++t) {
            for (int i = 0; i < fields; ++i) {
                const bool null = PQgetisnull(r, t, i);
                text[i] = null ? nullptr : PQgetvalue(r, t, i);
                length[i] = null ? 0 : PQgetlength(r, t, i);
            }
            row(text.constData(), length.constData(), fields);
        }
    }
    PGresult* run() {
        // Prepared at its first run, not when made: a list read through a cursor never runs
        // the prepared form, and its preparing cost a round trip and a parse at every start.
        if (!prepared_) {
            PGresult* r = PQprepare(c_, name_.constData(), text_.constData(), 0, nullptr);
            check(r, PGRES_COMMAND_OK);
            PQclear(r);
            prepared_ = true;
        }
        return PQexecPrepared(c_, name_.constData(), int(pointers_.size()), pointers_.constData(),
                              nullptr, nullptr, 0);
    }

    // Type numbers of the server's built-in types (pg_type.oid), as the result gives them;
    // a domain comes as its base type.
    enum Oid : unsigned {
        Bool = 16,
        Bytea = 17,
        Int8 = 20,
        Int2 = 21,
        Int4 = 23,
        OidType = 26,
        Float4 = 700,
        Float8 = 701,
        Date = 1082,
        Time = 1083,
        Timestamp = 1114,
        TimestampTz = 1184,
        Numeric = 1700
    };

    void describe(PGresult* r) {
        const int n = PQnfields(r);
        if (resultColumns_.size() == n) return;  // a prepared statement's result keeps its form
        resultColumns_.clear();
        types_.resize(n);
        for (int i = 0; i < n; ++i) {
            ColumnInfo c;
            c.name = QString::fromUtf8(PQfname(r, i));
            types_[i] = PQftype(r, i);
            switch (types_[i]) {
                case Int2:
                case Int4:
                case Int8:
                case OidType:
                    c.kind = ColumnKind::Int;
                    break;
                case Float4:
                case Float8:
                case Numeric:
                    c.kind = ColumnKind::Real;
                    break;
                case Date:
                case Timestamp:
                case TimestampTz:
                    c.kind = ColumnKind::DateTime;
                    break;
                case Bytea:
                    c.kind = ColumnKind::Picture;
                    break;
                case Bool:
                case Time:
                    c.kind = ColumnKind::Other;
                    break;
                default:
                    c.kind = ColumnKind::VarText;
            }
            resultColumns_.append(c);
        }
    }

    QVariant value(PGresult* r, int row, int col) {
        if (PQgetisnull(r, row, col)) return {};
        const char* v = PQgetvalue(r, row, col);
        const int len = PQgetlength(r, row, col);
        switch (types_.at(col)) {
            case Int2:
            case Int4:
            case OidType:
                return int(std::strtol(v, nullptr, 10));
            case Int8:
                return qint64(std::strtoll(v, nullptr, 10));
            case Float4:
            case Float8:
            case Numeric:
                return QByteArray::fromRawData(v, len).toDouble();
            case Bool:
                return *v == 't';
            case Date:
                return QDate::fromString(QString::fromLatin1(v, len), Qt::ISODate);
            case Time:
                return QTime::fromString(QString::fromLatin1(v, len), Qt::ISODateWithMs);
            case Timestamp:
            case TimestampTz: {
                // The wall time as the session shows it, in the client's zone like the driver.
                const QDateTime wall = wallTime(QString::fromLatin1(v, len));
                return wall.isValid() ? QDateTime(wall.date(), wall.time()) : QVariant();
            }
            case Bytea: {
                size_t n = 0;
                unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
                const QByteArray bytes(reinterpret_cast<const char*>(b), qsizetype(n));
                PQfreemem(b);
                return bytes;
            }
            default:
                return text(col, v, len);
        }
    }

    // Most text columns of a contract read the same text as the row or contract read
    // before (its number, codes, flags, blanks): that text is handed out again rather than
    // made anew.
    QVariant text(int col, const char* utf8, int length) {
        if (lastText_.size() <= col) lastText_.resize(col + 1);
        QVariant& last = lastText_[col];
        if (last.isValid() &&
            sameAscii(*static_cast<const QString*>(last.constData()), utf8, length))
            return last;
        last = QString::fromUtf8(utf8, length);
        return last;
    }

    void check(PGresult* r, ExecStatusType expected) {
        if (r && PQresultStatus(r) == expected) return;
        be_.fail(libpqError(r, c_));
    }

    const Backend& be_;
    PGconn* c_;
    static constexpr int batchRows = 16384;
    QByteArray name_;
    bool prepared_ = false;
    QByteArray text_;  // the text as the server numbers its markers
    QStringList names_;
    QVector<unsigned> types_;
    QVector<QVariant> lastText_;  // the text each column read last, as a QString
    QVector<QByteArray> values_;
    QVector<const char*> pointers_;
    int affected_ = 0;
    QVariant serial_;
};

class PostgresBackend : public ServerBackend {
  public:
    Engine engine() const override { return Engine::Postgres; }
    QString errorText(const QSqlError& e) const override { return pgError(e); }
    Failure failureKind(const QSqlError& e) const override {
        // The driver gives the SQLSTATE as the native code.
        return postgresFailure(e.nativeErrorCode());
    }
    void begin(QSqlDatabase& db) override {
        if (!db.transaction()) fail(driverError(db));
    }
    void commit(QSqlDatabase& db) override {
        if (!db.commit()) fail(driverError(db));
    }
    const Catalog& catalog() const override { return postgresCatalog(); }
    void open(QSqlDatabase& db, const Connection& conn) override {
        const ServerName server = parseServerName(conn.param(QStringLiteral("SERVER NAME")));
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn.sqlConnectionName());
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setDatabaseName(conn.param(QStringLiteral("DATABASE NAME")).trimmed());
        db.setUserName(conn.param(QStringLiteral("USER NAME")));
        db.setPassword(conn.param(QStringLiteral("PASSWORD")));
        // The session's settings go with the request for it: the server sets them as it
        // starts the session, with no round trip each. A row another workstation holds is
        // waited for the busy timeout, then the statement fails as busy (55P03), as SQLite's
        // busy timeout does.
        QStringList settings = {QStringLiteral("-c statement_timeout=300s"),
                                QStringLiteral("-c lock_timeout=%1").arg(conn.busyTimeout())};
        if (conn.readOnly()) settings << QStringLiteral("-c default_transaction_read_only=on");
        const QString zone = plainZoneId();
        auto connect = [&](bool withZone) {
            QStringList s = settings;
            if (withZone) s << QStringLiteral("-c TimeZone=") + zone;
            // The host tag is what the server lists for the client (pg_stat_activity).
            db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=%1;options=%2")
                                     .arg(connValue(hostTag(conn)), connValue(s.join(' '))));
            return db.open();
        };
        if (!zone.isEmpty()) {
            if (connect(true)) return;
            // Only a zone the server does not know is worth another try, set by its offset.
            if (!db.lastError().text().contains(QLatin1String("TimeZone")))
                throw DbError(pgError(db.lastError()));
        }
        if (!connect(false)) throw DbError(pgError(db.lastError()));
        setClientTimeZone(db);
    }
    QList<ColumnInfo> columns(QSqlDatabase& db, const QString& table) override {
        // What information_schema.columns tells, read from the catalog itself: the view
        // took some milliseconds a table, paid at every start.
        static const QByteArray sql =
            "select a.attname::text, "
            "format_type(coalesce(nullif(t.typbasetype, 0), a.atttypid), null), "
            "case when coalesce(nullif(t.typbasetype, 0), a.atttypid) in (1042, 1043) "
            "and (case when t.typtype = 'd' then t.typtypmod else a.atttypmod end) >= 4 "
            "then (case when t.typtype = 'd' then t.typtypmod else a.atttypmod end) - 4 end, "
            "case when a.attnotnull or (t.typtype = 'd' and t.typnotnull) then 'NO' "
            "else 'YES' end, "
            "pg_get_expr(d.adbin, d.adrelid), "
            "case when t.typtype = 'd' then t.typname::text end "
            "from pg_class c join pg_attribute a on a.attrelid = c.oid "
            "join pg_type t on t.oid = a.atttypid "
            "left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum "
            "where c.relname = $1 and c.relkind in ('r', 'v', 'f', 'p') "
            "and c.relnamespace = (select oid from pg_namespace where nspname = "
            "current_schema()) and a.attnum > 0 and not a.attisdropped order by a.attnum";
        const QByteArray name = tableRef(table).toLower().toUtf8();
        QVector<QStringList> rows;
        // One round trip: the driver's PREPARE, EXECUTE and DEALLOCATE took three.
        PGconn* c = openHandle(db);
        const char* value = name.constData();
        PGresult* r = PQexecParams(c, sql.constData(), 1, nullptr, &value, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) fail(libpqError(r, c));
        for (int t = 0; t < PQntuples(r); ++t) {
            QStringList row;
            for (int f = 0; f < PQnfields(r); ++f)
                row << QString::fromUtf8(PQgetvalue(r, t, f), PQgetlength(r, t, f));
            rows.append(row);
        }
        PQclear(r);
        static const QRegularExpression fixed(QStringLiteral(R"(^fixchar(\d+)$)"));
        QList<ColumnInfo> cols;
        for (const QStringList& row : rows) {
            const QString name = row.at(0);
            const QString type = row.at(1);
            const QString domain = row.at(5);
            ColumnInfo c;
            if (const auto m = fixed.match(domain); m.hasMatch()) {
                // Fixed-width text: the domain names its width in GBK bytes.
                c.name = name;
                c.kind = ColumnKind::Text;
                c.width = m.captured(1).toInt();
            } else if (domain == QLatin1String("money8")) {
                c.name = name;
                c.kind = ColumnKind::Money;
            } else if (row.at(4).startsWith(QLatin1String("nextval"))) {
                c = columnFromDeclaredType(name, QStringLiteral("serial"));
            } else if (type == QLatin1String("character varying")) {
                c = columnFromDeclaredType(name,
                                           QStringLiteral("varchar(%1)").arg(row.at(2).toInt()));
            } else if (type == QLatin1String("character")) {
                c = columnFromDeclaredType(name, QStringLiteral("char(%1)").arg(row.at(2).toInt()));
            } else if (type == QLatin1String("double precision")) {
                c = columnFromDeclaredType(name, QStringLiteral("float"));
            } else {
                c = columnFromDeclaredType(name, type);
            }
            c.required = row.at(3) == QLatin1String("NO") && c.kind != ColumnKind::Serial;
            cols.append(c);
        }
        return cols;
    }
    QString nullSafeEquals(const QString& column, const QString& param) const override {
        return column + QStringLiteral(" IS NOT DISTINCT FROM ") + param;
    }
    QString selectColumn(const ColumnInfo& col) const override {
        // The driver turns a timestamp into the workstation's local time, which has no
        // 02:30 on the night clocks go forward; the text is the stored wall time itself.
        if (col.kind == ColumnKind::DateTime) return quoteName(col.name) + QStringLiteral("::text");
        return quoteName(col.name);
    }
    QString insertText(const QString& insert, const QString& serialColumn) const override {
        return serialColumn.isEmpty()
                   ? insert
                   : insert + QStringLiteral(" RETURNING ") + quoteName(serialColumn);
    }
    QVariant insertedSerial(QSqlQuery& q, const QString& serialColumn) const override {
        return (!serialColumn.isEmpty() && q.next()) ? q.value(0) : QVariant();
    }
    std::unique_ptr<Statement> prepare(QSqlDatabase& db, const QString& sql) override {
        return std::make_unique<PgStatement>(*this, openHandle(db), sql, false);
    }
    std::unique_ptr<Statement> prepareNamed(QSqlDatabase& db, const QString& sql) override {
        return std::make_unique<PgStatement>(*this, openHandle(db), sql, true);
    }

  private:
    // The driver's last error on db, its SQLSTATE made good where libpq lost the connection.
    static QSqlError driverError(QSqlDatabase& db) {
        const QSqlError e = db.lastError();
        const QString state = withConnectionState(e.nativeErrorCode(), pgHandle(db));
        if (state == e.nativeErrorCode()) return e;
        return QSqlError(e.driverText(), e.databaseText(), e.type(), state);
    }
    // The driver's own libpq connection, declared under libpq's struct name; none while the
    // database is not open.
    static PGconn* pgHandle(QSqlDatabase& db) {
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 ||
                                 qstrcmp(handle.typeName(), "pg_conn*") == 0))
            return *static_cast<PGconn* const*>(handle.constData());
        return nullptr;
    }
    // The connection of an open database, which the engine's driver always gives.
    static PGconn* openHandle(QSqlDatabase& db) {
        if (PGconn* c = pgHandle(db)) return c;
        throw ConnectionLostError(QStringLiteral("no connection to the server"));
    }

    // The driver sends date-times as UTC instants and reads timestamps as the client's
    // local time; a session in the client's zone makes both meet the stored wall time.
    // The system's zone name, when it can go as it is into the session's options.
    static QString plainZoneId() {
        static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_+\-/]+$)"));
        const QString id = QString::fromLatin1(QTimeZone::systemTimeZoneId());
        return plain.match(id).hasMatch() ? id : QString();
    }
    static void setClientTimeZone(QSqlDatabase& db) {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        QSqlQuery q(db);
        if (!id.isEmpty() &&
            q.prepare(QStringLiteral("select set_config('TimeZone', :z, false)"))) {
            q.bindValue(QStringLiteral(":z"), QString::fromLatin1(id));
            if (q.exec()) return;
        }
        const int offset = QDateTime::currentDateTime().offsetFromUtc();
        QSqlQuery f(db);
        f.prepare(QStringLiteral("select set_config('TimeZone', :z, false)"));
        // POSIX zone names count west of Greenwich as positive.
        f.bindValue(QStringLiteral(":z"),
                    QStringLiteral("CLT%1%2:%3")
                        .arg(offset > 0 ? QStringLiteral("-") : QStringLiteral("+"))
                        .arg(std::abs(offset) / 3600)
                        .arg((std::abs(offset) % 3600) / 60, 2, 10, QLatin1Char('0')));
        if (!f.exec()) throw DbError(pgError(f.lastError()));
    }
};

// SQL Server through ODBC (FreeTDS), as the company's servers run it.
class OdbcBackend : public ServerBackend {
  public:
    Engine engine() const override { return Engine::SqlServer; }
    const Catalog& catalog() const override { return mssqlCatalog(); }
    void open(QSqlDatabase& db, const Connection& conn) override {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), conn.sqlConnectionName());
        const QString server = parseServerName(conn.param(QStringLiteral("SERVER NAME"))).server;
        auto braced = [](QString v) {
            return QLatin1Char('{') + v.replace(QLatin1Char('}'), QLatin1String("}}")) +
                   QLatin1Char('}');
        };
        db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;WSID=%3;APP=%4;"
                                          "TDS_Version=7.3;ClientCharset=GBK")
                               .arg(braced(server),
                                    braced(conn.param(QStringLiteral("DATABASE NAME"))),
                                    braced(hostTag(conn)),
                                    braced(conn.param(QStringLiteral("APPLICATION NAME")))));
        db.setUserName(conn.param(QStringLiteral("USER NAME")));
        db.setPassword(conn.param(QStringLiteral("PASSWORD")));
        QString options = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15");
        if (conn.readOnly()) options += QStringLiteral(";SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
        db.setConnectOptions(options);
        if (!db.open()) throw DbError(db.lastError().text());
        // Assembled statements read double-quoted text as string literals.
        run(db, QStringLiteral("SET QUOTED_IDENTIFIER OFF"));
    }
    QList<ColumnInfo> columns(QSqlDatabase& db, const QString& table) override {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "select c.name, t.name, c.max_length, c.is_nullable, c.is_identity from sys.columns c "
            "join sys.types t on t.user_type_id = c.user_type_id "
            "where c.object_id = object_id(:t) order by c.column_id"));
        q.bindValue(QStringLiteral(":t"), table);
        if (!q.exec()) throw DbError(lastError(q));
        QList<ColumnInfo> cols;
        while (q.next()) {
            QString type = q.value(1).toString();
            if (type.contains(QLatin1String("char")))
                type += QStringLiteral("(%1)").arg(q.value(2).toInt());
            if (q.value(4).toInt()) type = QStringLiteral("int identity");
            ColumnInfo c = columnFromDeclaredType(q.value(0).toString(), type);
            c.required = q.value(3).toInt() == 0 && c.kind != ColumnKind::Serial;
            cols.append(c);
        }
        return cols;
    }
    QString tableRef(const QString& table) const override { return table; }
    QVariant toDb(const ColumnInfo& col, const QVariant& value) const override {
        // The ISO form with 'T' reads the same under every language setting of the server.
        if (col.kind == ColumnKind::DateTime) {
            const QDateTime wall = wallTime(value);
            return wall.isValid()
                       ? QVariant(wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
                       : QVariant();
        }
        return ServerBackend::toDb(col, value);
    }
    QString quoteName(const QString& name) const override {
        return QLatin1Char('[') + name + QLatin1Char(']');
    }
    QString nullSafeEquals(const QString& column, const QString& param) const override {
        return QStringLiteral("(%1 = %2 or (%1 is null and %2 is null))").arg(column, param);
    }
    bool comparable(const ColumnInfo& col) const override {
        // text and image values cannot be compared on this engine.
        return col.kind != ColumnKind::Picture && col.kind != ColumnKind::Memo &&
               col.kind != ColumnKind::Other;
    }
    QString insertText(const QString& insert, const QString& serialColumn) const override {
        return serialColumn.isEmpty() ? insert
                                      : insert + QStringLiteral("; select scope_identity()");
    }
    QVariant insertedSerial(QSqlQuery& q, const QString& serialColumn) const override {
        if (serialColumn.isEmpty()) return {};
        do {
            if (q.next()) return q.value(0);
        } while (q.nextResult());
        return {};
    }
};

}  // namespace

std::unique_ptr<Backend> makePostgresBackend() {
    return std::make_unique<PostgresBackend>();
}
std::unique_ptr<Backend> makeOdbcBackend() {
    return std::make_unique<OdbcBackend>();
}

}  // namespace corvane::db
