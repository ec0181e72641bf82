#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "platform/db/backend.h"
#include "platform/db/catalog.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

namespace corvane::db {
namespace {

void run(const Backend& be, QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) be.fail(q.lastError());
}

// The embedded engine: one SQLite file per database name in the folder the server names.
class SqliteBackend : public Backend {
  public:
    Engine engine() const override { return Engine::Sqlite; }
    const Catalog& catalog() const override { return sqliteCatalog(); }

    void open(QSqlDatabase& db, const Connection& conn) override {
        const QString folder = parseServerName(conn.param(QStringLiteral("SERVER NAME"))).folder;
        const QString name = conn.param(QStringLiteral("DATABASE NAME")).trimmed();
        if (!QFileInfo(folder).isDir())
            throw DbError(
                QStringLiteral("无法连接数据库服务器：找不到数据文件夹 \"%1\"。").arg(folder));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".db"));
        // SQLite would quietly create a missing file; a wrong database name must fail instead.
        if (name.isEmpty() || !QFileInfo(file).isFile())
            throw DbError(QStringLiteral("无法打开登录所请求的数据库 \"%1\"：%2 不存在。登录失败。")
                              .arg(name, file));
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn.sqlConnectionName());
        db.setDatabaseName(file);
        // Another workstation's write transaction is waited for this long, then the
        // statement fails as busy.
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(conn.busyTimeout());
        if (conn.readOnly()) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open()) throw DbError(db.lastError().text());
        QSqlQuery q(db);
        // A file that is not a database shows up at the first read.
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master")))
            throw DbError(q.lastError().databaseText());
    }

    // IMMEDIATE takes the write lock at once, so two workstations drawing numbers or
    // saving the same contract wait for each other instead of failing half-way.
    void begin(QSqlDatabase& db) override { run(*this, db, QStringLiteral("BEGIN IMMEDIATE")); }
    void commit(QSqlDatabase& db) override { run(*this, db, QStringLiteral("COMMIT")); }

    Failure failureKind(const QSqlError& e) const override {
        // SQLITE_BUSY and SQLITE_LOCKED, extended codes included: the busy timeout ran out.
        bool ok = false;
        const int code = e.nativeErrorCode().toInt(&ok);
        if (ok && ((code & 0xff) == 5 || (code & 0xff) == 6)) return Failure::Busy;
        return Failure::Other;
    }
    void rollback(QSqlDatabase& db) override {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    }

    QList<ColumnInfo> columns(QSqlDatabase& db, const QString& table) override {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select name, type, \"notnull\", pk from pragma_table_info(:t)"));
        q.bindValue(QStringLiteral(":t"), tableRef(table));
        if (!q.exec()) throw DbError(q.lastError().databaseText());
        QList<ColumnInfo> cols;
        while (q.next()) {
            const QString type = q.value(1).toString();
            ColumnInfo c = columnFromDeclaredType(q.value(0).toString(), type);
            c.required = q.value(2).toInt() != 0;
            if (q.value(3).toInt() == 1 &&
                type.trimmed().compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0) {
                c.kind = ColumnKind::Serial;  // the rowid: assigned by the engine
                c.required = false;
            }
            cols.append(c);
        }
        return cols;
    }

    QString quoteName(const QString& name) const override {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    }
    QString nullSafeEquals(const QString& column, const QString& param) const override {
        return column + QStringLiteral(" IS ") + param;
    }

    QVariant insertReturning(QSqlDatabase& db, const QString& sql, const QVariantMap& binds,
                             const QString& serialColumn) override {
        QSqlQuery q(db);
        if (!q.prepare(sql)) fail(q.lastError());
        bindAll(q, sql, binds);
        if (!q.exec()) fail(q.lastError());
        return serialColumn.isEmpty() ? QVariant() : q.lastInsertId();
    }

    QVariantMap callProcedure(Connection& conn, const QString& name,
                              const QVariantMap& inputs) override {
        EmbeddedProcedures run = sqliteProcedures();
        if (!run) throw DbError(QStringLiteral("没有服务器过程：") + name);
        QSqlDatabase db = conn.database();
        if (conn.inTransaction()) return run(db, name, inputs);
        conn.begin();
        try {
            QVariantMap out = run(db, name, inputs);
            conn.commit();
            return out;
        } catch (...) {
            conn.rollback();
            throw;
        }
    }
};

}  // namespace

namespace {
EmbeddedProcedures g_sqliteProcedures = nullptr;
}  // namespace

void registerSqliteProcedures(EmbeddedProcedures run) {
    g_sqliteProcedures = run;
}

EmbeddedProcedures sqliteProcedures() {
    return g_sqliteProcedures;
}

std::unique_ptr<Backend> makeSqliteBackend() {
    return std::make_unique<SqliteBackend>();
}

}  // namespace corvane::db
