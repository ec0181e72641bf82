#include <libpq-fe.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <cstdlib>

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
        QSqlQuery q = [&] {
            try {
                return conn.exec(sql, binds);
            } catch (const BusyError&) {
                throw;
            } catch (const DbError& e) {
                if (engine() != Engine::Postgres) throw;
                throw DbError(serverText(e.message()));
            }
        }();
        QVariantMap out;
        if (q.next()) {
            const auto rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                out.insert(QLatin1Char('@') + rec.fieldName(i), q.value(i));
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

// A statement prepared on the server through libpq on the driver's own connection, its
// values sent as text parameters: one round trip a row, nothing for the server to parse.
class PgStatement : public Statement {
  public:
    PgStatement(const Backend& be, PGconn* c, const QString& sql) : Statement(sql), be_(be), c_(c) {
        static int serial = 0;
        name_ = "corvane_stmt_" + QByteArray::number(++serial);
        // '?' markers as the server numbers its parameters ($1, $2, ...).
        QByteArray text;
        int n = 0;
        for (const char ch : sql.toUtf8()) {
            if (ch == '?')
                text += '$' + QByteArray::number(++n);
            else
                text += ch;
        }
        values_.resize(n);
        pointers_.resize(n);
        PGresult* r = PQprepare(c_, name_.constData(), text.constData(), 0, nullptr);
        check(r, PGRES_COMMAND_OK);
        PQclear(r);
    }
    ~PgStatement() override {
        // The statement goes with the session; one dropped while the session goes on is let go.
        if (PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) == PQTRANS_IDLE)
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
        PGresult* r = PQexecPrepared(c_, name_.constData(), int(pointers_.size()),
                                     pointers_.constData(), nullptr, nullptr, 0);
        const bool rows = r && PQresultStatus(r) == PGRES_TUPLES_OK;
        check(r, rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK);
        affected_ = atoi(PQcmdTuples(r));
        if (rows && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
            serial_ = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
        PQclear(r);
    }
    int rowsAffected() const override { return affected_; }
    QVariant insertedSerial() override { return serial_; }

  private:
    void check(PGresult* r, ExecStatusType expected) {
        if (r && PQresultStatus(r) == expected) return;
        const QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(c_));
        const QString state =
            QString::fromLatin1(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
        PQclear(r);
        be_.fail(QSqlError(QString(), text, QSqlError::StatementError, state));
    }

    const Backend& be_;
    PGconn* c_;
    QByteArray name_;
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
        const QString state = e.nativeErrorCode();
        // serialization_failure, deadlock_detected: rolled back, worth running again.
        if (state == QLatin1String("40001") || state == QLatin1String("40P01"))
            return Failure::Retry;
        // lock_not_available (lock_timeout), query_canceled (statement_timeout).
        if (state == QLatin1String("55P03") || state == QLatin1String("57014"))
            return Failure::Busy;
        return Failure::Other;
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
        // The host tag is what the server lists for the client (pg_stat_activity).
        db.setConnectOptions(
            QStringLiteral("connect_timeout=10;application_name=%1").arg(connValue(hostTag(conn))));
        if (!db.open()) throw DbError(pgError(db.lastError()));
        run(db, QStringLiteral("set statement_timeout = '300s'"));
        // A row another workstation holds is waited for this long, then the statement fails
        // as busy (55P03), as SQLite's busy timeout does.
        run(db, QStringLiteral("set lock_timeout = %1").arg(conn.busyTimeout()));
        if (conn.readOnly()) run(db, QStringLiteral("set default_transaction_read_only = on"));
        setClientTimeZone(db);
    }
    QList<ColumnInfo> columns(QSqlDatabase& db, const QString& table) override {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "select column_name, data_type, character_maximum_length, is_nullable, "
            "column_default, domain_name from information_schema.columns where table_name = :t "
            "and table_schema = current_schema() order by ordinal_position"));
        q.bindValue(QStringLiteral(":t"), tableRef(table).toLower());
        if (!q.exec()) throw DbError(lastError(q));
        static const QRegularExpression fixed(QStringLiteral(R"(^fixchar(\d+)$)"));
        QList<ColumnInfo> cols;
        while (q.next()) {
            const QString name = q.value(0).toString();
            const QString type = q.value(1).toString();
            const QString domain = q.value(5).toString();
            ColumnInfo c;
            if (const auto m = fixed.match(domain); m.hasMatch()) {
                // Fixed-width text: the domain names its width in GBK bytes.
                c.name = name;
                c.kind = ColumnKind::Text;
                c.width = m.captured(1).toInt();
            } else if (domain == QLatin1String("money8")) {
                c.name = name;
                c.kind = ColumnKind::Money;
            } else if (q.value(4).toString().startsWith(QLatin1String("nextval"))) {
                c = columnFromDeclaredType(name, QStringLiteral("serial"));
            } else if (type == QLatin1String("character varying")) {
                c = columnFromDeclaredType(name,
                                           QStringLiteral("varchar(%1)").arg(q.value(2).toInt()));
            } else if (type == QLatin1String("character")) {
                c = columnFromDeclaredType(name,
                                           QStringLiteral("char(%1)").arg(q.value(2).toInt()));
            } else if (type == QLatin1String("double precision")) {
                c = columnFromDeclaredType(name, QStringLiteral("float"));
            } else {
                c = columnFromDeclaredType(name, type);
            }
            c.required =
                q.value(3).toString() == QLatin1String("NO") && c.kind != ColumnKind::Serial;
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
        const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
        // The driver declares the handle under libpq's struct name.
        if (handle.isValid() && (qstrcmp(handle.typeName(), "PGconn*") == 0 ||
                                 qstrcmp(handle.typeName(), "pg_conn*") == 0)) {
            if (PGconn* c = *static_cast<PGconn* const*>(handle.constData()))
                return std::make_unique<PgStatement>(*this, c, sql);
        }
        return ServerBackend::prepare(db, sql);
    }

  private:
    // The driver sends date-times as UTC instants and reads timestamps as the client's
    // local time; a session in the client's zone makes both meet the stored wall time.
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
