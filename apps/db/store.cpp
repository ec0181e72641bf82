#include "store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QTextStream>
#include <QUuid>

#include "platform/db/errors.h"
#include "platform/db/gbk.h"

// Resources of a static library are registered by hand.
static void initSchemaResource() {
    Q_INIT_RESOURCE(schema);
}

namespace corvane::seed {

using db::DbError;

QString sqliteFolder(const Target& t) {
    const QString s = t.server.trimmed();
    if (s.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) return s.mid(7);
    if (s.contains(QLatin1String("://"))) return {};
    return s;
}

QString sqliteFile(const Target& t, const QString& dbName) {
    return QDir(sqliteFolder(t)).filePath(dbName + QStringLiteral(".db"));
}

DbHandle::DbHandle(const Target& t, const QString& dbName) {
    const QString folder = sqliteFolder(t);
    if (folder.isEmpty())
        throw DbError(
            QStringLiteral("The database tool only handles SQLite folders so far (got %1)")
                .arg(t.server));
    if (!QDir().mkpath(folder))
        throw DbError(QStringLiteral("Cannot create the folder %1").arg(folder));
    connectionName_ = QStringLiteral("corvane-seed-") + QUuid::createUuid().toString(QUuid::Id128);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(sqliteFile(t, dbName));
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    if (!db_.open())
        throw DbError(
            QStringLiteral("Cannot open %1: %2").arg(db_.databaseName(), db_.lastError().text()));
    exec(QStringLiteral("pragma journal_mode=wal"));
}

DbHandle::~DbHandle() {
    if (db_.isOpen()) db_.close();
    db_ = QSqlDatabase();
    if (!connectionName_.isEmpty()) QSqlDatabase::removeDatabase(connectionName_);
}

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

// Statements of the schema script by section; a statement ends with ";" at a line's end.
QHash<QString, QStringList> schemaSections() {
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
        if (trimmed.endsWith(QLatin1Char(';'))) {
            sections[section] << statement.trimmed();
            statement.clear();
        }
    }
    return sections;
}

}  // namespace

void applySchema(DbHandle& h, const QString& section) {
    static const QHash<QString, QStringList> sections = schemaSections();
    const QStringList statements = sections.value(section);
    if (statements.isEmpty()) throw DbError(QStringLiteral("No schema for %1").arg(section));
    h.begin();
    for (const QString& s : statements) h.exec(s);
    h.commit();
}

TableWriter::TableWriter(DbHandle& h, const QString& table, const QStringList& columns)
    : q_(h.db()), table_(table) {
    static const QRegularExpression fixed(QStringLiteral("^\\s*char\\s*\\(\\s*(\\d+)\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QHash<QString, int> declared;
    QSqlQuery info = h.exec(QStringLiteral("pragma table_info(%1)").arg(table));
    while (info.next()) {
        const auto m = fixed.match(info.value(2).toString());
        declared.insert(info.value(1).toString().toLower(),
                        m.hasMatch() ? m.captured(1).toInt() : 0);
    }
    for (const QString& c : columns) {
        if (!declared.contains(c.toLower()))
            throw DbError(QStringLiteral("%1 has no column %2").arg(table, c));
        widths_ << declared.value(c.toLower());
    }
    const QString sql = QStringLiteral("insert into %1(%2) values(%3)")
                            .arg(table, columns.join(','),
                                 QStringList(columns.size(), QStringLiteral("?")).join(','));
    if (!q_.prepare(sql)) throw DbError(q_.lastError().text() + QStringLiteral("\n") + sql);
}

void TableWriter::insert(const QVariantList& values) {
    if (values.size() != widths_.size())
        throw DbError(QStringLiteral("%1: %2 values for %3 columns")
                          .arg(table_)
                          .arg(values.size())
                          .arg(widths_.size()));
    for (int i = 0; i < values.size(); ++i) {
        QVariant v = values.at(i);
        if (v.typeId() == QMetaType::QDateTime)
            v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        else if (v.typeId() == QMetaType::QDate)
            v = v.toDate().startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        else if (widths_.at(i) > 0 && !v.isNull())
            v = gbk::padFixed(v.toString(), widths_.at(i));
        q_.bindValue(i, v);
    }
    if (!q_.exec()) throw DbError(table_ + QStringLiteral(": ") + q_.lastError().text());
}

}  // namespace corvane::seed
