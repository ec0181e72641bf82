/*
 * Opens and prepares the tool's databases, either SQLite files in a folder or databases on a
 * PostgreSQL server. Server-wide work (listing, creating, dropping and copying databases, making
 * roles) goes through onServer on the maintenance database; on SQLite the same questions are
 * answered by file checks and removals. DbHandle is one Qt SQL connection on one database, used by
 * applySchema, which runs the schema scripts from the resources by "-- @database" section and
 * stamps the contract schema version, by applyAccess and by TableWriter, which batches rows into
 * multi-row inserts. On PostgreSQL a database must exist (createDatabases) before a DbHandle opens
 * it, and a table must exist before a TableWriter reads its columns.
 */
#include "store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <functional>

#include "platform/db/backend.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"
#include "platform/db/statements.h"

// Resources of a static library are registered by hand.
static void initSchemaResource() {
    // Q_INIT_RESOURCE has to be called outside any namespace, hence this wrapper ahead of the
    // namespace.
    Q_INIT_RESOURCE(schema);
}

namespace corvane::seed {

using db::DbError;

bool isPostgres(const Target& t) {
    return db::engineForServer(t.server) == db::Engine::Postgres;
}

// Empty for a PostgreSQL or SQL Server name; DbHandle takes that emptiness to mean a SQL Server.
QString sqliteFolder(const Target& t) {
    const db::ServerName n = db::parseServerName(t.server);
    return n.engine == db::Engine::Sqlite ? n.folder : QString();
}

// For example folder ./demo and ctr_current give ./demo/ctr_current.db.
QString sqliteFile(const Target& t, const QString& dbName) {
    return QDir(sqliteFolder(t)).filePath(dbName + QStringLiteral(".db"));
}

namespace {

QString newConnectionName() {
    // A fresh name per connection lets several handles and server sessions be open at once, and
    // lets each removeDatabase drop only its own connection.
    return QStringLiteral("corvane-seed-") + QUuid::createUuid().toString(QUuid::Id128);
}

// A session on one database of a PostgreSQL target.
QSqlDatabase openPostgres(const Target& t, const QString& connection, const QString& dbName) {
    const db::ServerName server = db::parseServerName(t.server);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(dbName);
    db.setUserName(t.user);
    db.setPassword(t.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=corvane-db"));
    if (!db.open()) {
        const QString why = db.lastError().text();
        // The handle is emptied before removeDatabase, since Qt warns about removing a connection
        // that is still referred to.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw DbError(QStringLiteral("Cannot open %1 on %2: %3").arg(dbName, t.server, why));
    }
    return db;
}

// A database name as an identifier. Names come from the tool's own arguments, and
// CREATE DATABASE takes no bound parameters.
QString ident(const QString& name) {
    // Embedded quotes are doubled: my"db becomes "my""db".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

void serverExec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql)) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
}

// Runs work on the server's maintenance database.
void onServer(const Target& t, const std::function<void(QSqlDatabase&)>& work) {
    // The inner scope ends the QSqlDatabase copy before removeDatabase; on failure the catch
    // closes and removes the connection itself before rethrowing.
    const QString name = newConnectionName();
    {
        QSqlDatabase db = openPostgres(t, name, QStringLiteral("postgres"));
        try {
            // Server notices below warning are kept out of the session for the scripts that
            // follow.
            serverExec(db, QStringLiteral("set client_min_messages = warning"));
            work(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool serverHas(QSqlDatabase& db, const QString& name) {
    QSqlQuery q(db);
    // The name is bound and compared exactly with pg_database, so no quoting is needed here.
    q.prepare(QStringLiteral("select 1 from pg_database where datname = ?"));
    q.addBindValue(name);
    if (!q.exec()) throw DbError(q.lastError().text());
    return q.next();
}

}  // namespace

QStringList databaseNames(const Target& t) {
    return {t.dbOrder, t.dbOrderHistory, t.dbPubdict, t.dbMiskernel};
}

QStringList existingDatabases(const Target& t) {
    QStringList found;
    // On SQLite a database exists when its .db file exists in the folder.
    if (!isPostgres(t)) {
        for (const QString& name : databaseNames(t))
            if (QFileInfo::exists(sqliteFile(t, name))) found << name;
        return found;
    }
    onServer(t, [&](QSqlDatabase& db) {
        for (const QString& name : databaseNames(t))
            if (serverHas(db, name)) found << name;
    });
    return found;
}

void createDatabases(const Target& t, const QStringList& names) {
    if (!isPostgres(t)) return;
    onServer(t, [&](QSqlDatabase& db) {
        for (const QString& name : names) {
            // Databases already there are skipped, so running schema or demo again creates only
            // what is missing.
            if (serverHas(db, name)) continue;
            // Byte order in sorts and comparisons, as the other engines have it.
            serverExec(db, QStringLiteral("create database %1 template template0 encoding 'UTF8' "
                                          "lc_collate 'C' lc_ctype 'C'")
                               .arg(ident(name)));
        }
    });
}

void dropDatabases(const Target& t, const QStringList& names) {
    if (!isPostgres(t)) {
        for (const QString& name : names) {
            // The -wal and -shm files that WAL mode leaves beside a database go with it;
            // QFile::remove failing on an absent file is not treated as an error.
            const QString file = sqliteFile(t, name);
            for (const QString& f :
                 {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
                QFile::remove(f);
        }
        return;
    }
    onServer(t, [&](QSqlDatabase& db) {
        for (const QString& name : names)
            serverExec(db,
                       QStringLiteral("drop database if exists %1 with (force)").arg(ident(name)));
    });
}

void copyDatabase(const Target& t, const QString& from, const QString& to) {
    if (!isPostgres(t)) throw DbError(QStringLiteral("Only server databases are copied"));
    onServer(t, [&](QSqlDatabase& db) {
        serverExec(db,
                   QStringLiteral("create database %1 template %2").arg(ident(to), ident(from)));
    });
}

// On PostgreSQL the database must already exist; on SQLite the folder is made if needed and the
// file is created by opening it.
DbHandle::DbHandle(const Target& t, const QString& dbName) {
    connectionName_ = newConnectionName();
    if (isPostgres(t)) {
        postgres_ = true;
        db_ = openPostgres(t, connectionName_, dbName);
        QSqlQuery q(db_);
        // Notices are quieted as in onServer; this statement's result is not checked.
        q.exec(QStringLiteral("set client_min_messages = warning"));
        return;
    }
    const QString folder = sqliteFolder(t);
    if (folder.isEmpty())
        throw DbError(QStringLiteral("%1 names a SQL Server, where this tool cannot create "
                                     "databases: give sqlite:FOLDER, a path (/, ./, ../ or ~) "
                                     "or postgres://HOST[:PORT]")
                          .arg(t.server));
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("Cannot create the folder %1").arg(folder));
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(sqliteFile(t, dbName));
    // Qt's busy timeout is in milliseconds: a locked file is waited on for up to 30 seconds before
    // a statement fails.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    if (!db_.open())
        throw DbError(
            QStringLiteral("Cannot open %1: %2").arg(db_.databaseName(), db_.lastError().text()));
    // WAL journaling, whose side files dropDatabases removes along with the database.
    exec(QStringLiteral("pragma journal_mode=wal"));
    db::addSqliteFunctions(db_);
}

// The handle is closed and emptied before removeDatabase, for the same reason as in openPostgres.
DbHandle::~DbHandle() {
    if (db_.isOpen()) db_.close();
    db_ = QSqlDatabase();
    if (!connectionName_.isEmpty()) QSqlDatabase::removeDatabase(connectionName_);
}

// Values are bound positionally in list order; a failed prepare or exec throws with the
// statement's text appended.
QSqlQuery DbHandle::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(db_);
    if (!q.prepare(sql)) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
    return q;
}

void DbHandle::begin() {
    if (!db_.transaction()) throw DbError(db_.lastError().text());
}

void DbHandle::commit() {
    if (!db_.commit()) throw DbError(db_.lastError().text());
}

namespace {

// Statements of the SQLite schema script by section; a statement ends with ";" at a
// line's end.
QHash<QString, QStringList> sqliteSections() {
    // The script is split by "-- @database NAME" markers; the 13 characters cut are that marker's
    // prefix, so "-- @database contracts" starts section "contracts". Comment and blank lines are
    // skipped even inside a statement, and statements before the first marker fall into the
    // section named by an empty string.
    initSchemaResource();
    QFile f(QStringLiteral(":/corvane/sqlite/schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("The schema script is missing"));
    QHash<QString, QStringList> sections;
    QString section, statement;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("-- @database "))) {
            section = trimmed.mid(13).trimmed();
            continue;
        }
        if (trimmed.startsWith(QLatin1String("--")) || trimmed.isEmpty()) continue;
        statement += line + QLatin1Char('\n');
        // A ";" that is not the last character of a line does not end the statement; following
        // lines join it.
        if (trimmed.endsWith(QLatin1Char(';'))) {
            sections[section] << statement.trimmed();
            statement.clear();
        }
    }
    return sections;
}

// The PostgreSQL scripts by section, each section whole: the server runs it as one script,
// so function bodies may hold ";".
QHash<QString, QString> postgresSections() {
    // Lines before a file's first marker belong to no section and are dropped. A section named in
    // several files is joined in file order: schema, procedures, then access.
    initSchemaResource();
    QHash<QString, QString> sections;
    for (const char* file : {":/corvane/postgres/schema.sql", ":/corvane/postgres/procedures.sql",
                             ":/corvane/postgres/access.sql"}) {
        QFile f(QString::fromLatin1(file));
        if (!f.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("The script %1 is missing").arg(QLatin1String(file)));
        QString section;
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.trimmed().startsWith(QLatin1String("-- @database "))) {
                section = line.trimmed().mid(13).trimmed();
                continue;
            }
            if (!section.isEmpty()) sections[section] += line + QLatin1Char('\n');
        }
    }
    return sections;
}

const QHash<QString, QString>& postgresScripts() {
    // Parsed on the first call and reused for the rest of the process.
    static const QHash<QString, QString> sections = postgresSections();
    return sections;
}

// The settings access.sql reads, bound rather than written into its text.
void setAccessSettings(QSqlDatabase& db, const Target& t) {
    const db::ServerName server = db::parseServerName(t.server);
    const QList<QPair<const char*, QString>> settings = {
        {"corvane.owner", t.owner},
        {"corvane.owner_password", t.ownerPassword},
        {"corvane.module_login", t.moduleUser},
        {"corvane.module_password", t.modulePassword},
        {"corvane.kernel_host", server.host},
        {"corvane.kernel_port", QString::number(server.port)},
        {"corvane.kernel_db", t.dbMiskernel},
    };
    for (const auto& [name, value] : settings) {
        QSqlQuery q(db);
        // The false argument keeps each setting for the whole session rather than only the current
        // transaction; binding the values lets passwords hold any character without being written
        // into script text.
        q.prepare(QStringLiteral("select set_config(?, ?, false)"));
        q.addBindValue(QString::fromLatin1(name));
        q.addBindValue(value);
        if (!q.exec()) throw DbError(q.lastError().text());
    }
}

void runScripts(QSqlDatabase& db, const QStringList& parts) {
    for (const QString& part : parts) {
        // An unknown part throws before any of the parts is run.
        if (!postgresScripts().contains(part))
            throw DbError(QStringLiteral("No script for %1").arg(part));
        QSqlQuery q(db);
        if (!q.exec(postgresScripts().value(part)))
            throw DbError(QStringLiteral("%1 (%2 script)").arg(q.lastError().text(), part));
    }
}

void applyPostgres(DbHandle& h, const QString& section) {
    const QHash<QString, QString>& sections = postgresScripts();
    if (!sections.contains(section)) throw DbError(QStringLiteral("No schema for %1").arg(section));
    // The common part runs first, then the database's own section, then the password part where it
    // applies.
    QStringList parts{QStringLiteral("common"), section};
    // The password function lives in the kernel and, for the signing batch that reaches it
    // through the contract connection, in the contract databases as well.
    if (section != QLatin1String("pubdict")) parts << QStringLiteral("password");
    // All parts run in one transaction on the handle, committed only after the last one succeeds.
    h.begin();
    for (const QString& part : parts) {
        QSqlQuery q(h.db());
        if (!q.exec(sections.value(part)))
            throw DbError(QStringLiteral("%1 (%2 script)").arg(q.lastError().text(), part));
    }
    h.commit();
}

}  // namespace

void createRoles(const Target& t) {
    if (!isPostgres(t)) return;
    // Roles are server-wide, so they are made from the maintenance database with the settings set
    // in the same session.
    onServer(t, [&](QSqlDatabase& db) {
        setAccessSettings(db, t);
        runScripts(db, {QStringLiteral("access:roles")});
    });
}

void applyAccess(DbHandle& h, const QString& section, const Target& t) {
    // Nothing happens on SQLite, which has no roles or grants.
    if (!h.postgres()) return;
    h.begin();
    setAccessSettings(h.db(), t);
    runScripts(h.db(), {QStringLiteral("access:common"), QStringLiteral("access:") + section});
    h.commit();
}

namespace {

// SQLite has no "add column if not exists": a script's "alter table T add column C ..." is
// for tables made before C, and is skipped where T has it already.
bool columnAlreadyThere(DbHandle& h, const QString& statement) {
    static const QRegularExpression addColumn(
        QStringLiteral(R"(^alter\s+table\s+(\w+)\s+add\s+column\s+(\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = addColumn.match(statement);
    if (!m.hasMatch()) return false;
    QSqlQuery info = h.exec(QStringLiteral("select count(*) from pragma_table_info(?) where "
                                           "lower(name)=lower(?)"),
                            {m.captured(1), m.captured(2)});
    return info.next() && info.value(0).toInt() > 0;
}

}  // namespace

void applySchema(DbHandle& h, const QString& section) {
    if (h.postgres()) {
        applyPostgres(h, section);
    } else {
        // Parsed once per process on the first SQLite call.
        static const QHash<QString, QStringList> sections = sqliteSections();
        const QStringList statements = sections.value(section);
        if (statements.isEmpty()) throw DbError(QStringLiteral("No schema for %1").arg(section));
        // The whole section runs in one transaction, skipping the column additions already
        // applied.
        h.begin();
        for (const QString& s : statements)
            if (!columnAlreadyThere(h, s)) h.exec(s);
        h.commit();
    }
    // Only the contract libraries carry a schema version.
    if (section != QLatin1String("contracts")) return;
    // The contract library now holds this version's tables, functions and triggers.
    h.begin();
    // The two steps leave one row at the current version: a table holding 3 with version 5 loses
    // the 3 and gets 5; one already holding 5 is left alone; one holding a higher number keeps it,
    // since it is neither deleted nor empty.
    h.exec(QStringLiteral("delete from corvane_schema where version < ?"),
           {db::stmt::contractSchemaVersion});
    h.exec(QStringLiteral("insert into corvane_schema(version) select cast(? as int) "
                          "where not exists (select 1 from corvane_schema)"),
           {db::stmt::contractSchemaVersion});
    h.commit();
}

TableWriter::TableWriter(DbHandle& h, const QString& table, const QStringList& columns,
                         int rowsPerInsert)
    : h_(h), columns_(columns), table_(table), batch_(std::max(1, rowsPerInsert)) {
    // A column's width comes from a declared "char(N)" on SQLite or a domain "fixcharN" on
    // PostgreSQL, so "char(10)" gives 10; every other type gives 0, meaning no padding.
    static const QRegularExpression fixed(QStringLiteral("^\\s*char\\s*\\(\\s*(\\d+)\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fixedDomain(QStringLiteral("^fixchar(\\d+)$"));
    QHash<QString, int> declared;
    if (h.postgres()) {
        QSqlQuery info = h.exec(QStringLiteral("select column_name, coalesce(domain_name, '') from "
                                               "information_schema.columns where table_name = ? "
                                               "and table_schema = current_schema()"),
                                {table.toLower()});
        while (info.next()) {
            const auto m = fixedDomain.match(info.value(1).toString());
            declared.insert(info.value(0).toString().toLower(),
                            m.hasMatch() ? m.captured(1).toInt() : 0);
        }
    } else {
        QSqlQuery info = h.exec(QStringLiteral("pragma table_info(%1)").arg(table));
        while (info.next()) {
            const auto m = fixed.match(info.value(2).toString());
            declared.insert(info.value(1).toString().toLower(),
                            m.hasMatch() ? m.captured(1).toInt() : 0);
        }
    }
    // widths_ follows the order of columns, the order insert expects its values in; a column the
    // table lacks throws here rather than at the first insert.
    for (const QString& c : columns) {
        if (!declared.contains(c.toLower()))
            throw DbError(QStringLiteral("%1 has no column %2").arg(table, c));
        widths_ << declared.value(c.toLower());
    }
    // The full-batch statement is prepared once and reused by every full flush.
    q_ = prepared(batch_);
}

TableWriter::~TableWriter() {
    // Rows still held are lost; the warning gives their count, held values divided by columns.
    if (!held_.isEmpty())
        qWarning("%s: %lld rows never sent (flush() not called)", qPrintable(table_),
                 static_cast<long long>(held_.size() / widths_.size()));
}

QSqlQuery TableWriter::prepared(int rows) {
    // With columns a,b,c and 2 rows this builds "insert into T(a,b,c) values (?,?,?),(?,?,?)".
    const QString row = QLatin1Char('(') +
                        QStringList(columns_.size(), QStringLiteral("?")).join(',') +
                        QLatin1Char(')');
    const QString sql = QStringLiteral("insert into %1(%2) values %3")
                            .arg(table_, columns_.join(','), QStringList(rows, row).join(','));
    QSqlQuery q(h_.db());
    if (!q.prepare(sql)) throw DbError(q.lastError().text() + QStringLiteral("\n") + sql);
    return q;
}

void TableWriter::flush() {
    if (held_.isEmpty()) return;
    const int rows = static_cast<int>(held_.size() / widths_.size());
    QSqlQuery partial;
    // A full batch reuses q_; a shorter final batch gets a statement prepared for exactly its row
    // count.
    QSqlQuery& q = rows == batch_ ? q_ : (partial = prepared(rows));
    for (int i = 0; i < held_.size(); ++i) q.bindValue(i, held_.at(i));
    // The held values are cleared before exec, so after a failed exec those rows are not retried.
    held_.clear();
    if (!q.exec()) throw DbError(table_ + QStringLiteral(": ") + q.lastError().text());
}

void TableWriter::insert(const QVariantList& values) {
    if (values.size() != widths_.size())
        throw DbError(QStringLiteral("%1: %2 values for %3 columns")
                          .arg(table_)
                          .arg(values.size())
                          .arg(widths_.size()));
    for (int i = 0; i < values.size(); ++i) {
        QVariant v = values.at(i);
        // Wall-clock text: both engines store it as given, whatever the zones.
        if (v.typeId() == QMetaType::QDateTime)
            v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        else if (v.typeId() == QMetaType::QDate)
            v = v.toDate().startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        else if (widths_.at(i) > 0 && !v.isNull())
            v = gbk::padFixed(v.toString(), widths_.at(i));
        held_.append(v);
    }
    // With a batch of 100 and 3 columns the rows are sent when 300 values are held.
    if (held_.size() >= static_cast<qsizetype>(batch_) * widths_.size()) flush();
}

}  // namespace corvane::seed
