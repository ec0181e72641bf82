#include "platform/db/backend.h"

#include <QDateTime>
#include <QDir>
#include <QUrl>

#include "platform/db/errors.h"
#include "platform/db/gbk.h"

namespace corvane::db {

std::unique_ptr<Backend> makeSqliteBackend();
std::unique_ptr<Backend> makePostgresBackend();
std::unique_ptr<Backend> makeOdbcBackend();

Engine engineForServer(const QString& serverName) {
    const QString s = serverName.trimmed();
    if (s.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1Char('/')) || s.startsWith(QLatin1String("./")) ||
        s.startsWith(QLatin1String("../")) || s.startsWith(QLatin1Char('~')))
        return Engine::Sqlite;
    if (s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive))
        return Engine::Postgres;
    return Engine::SqlServer;
}

ServerName parseServerName(const QString& serverName) {
    const QString s = serverName.trimmed();
    ServerName n;
    n.engine = engineForServer(s);
    switch (n.engine) {
        case Engine::Sqlite: {
            QString f = s.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? s.mid(7) : s;
            if (f.isEmpty())
                throw DbError(QStringLiteral("服务器名 \"%1\" 没有给出数据文件夹").arg(s));
            if (f == QLatin1String("~") || f.startsWith(QLatin1String("~/")))
                f = QDir::homePath() + f.mid(1);
            else if (f.startsWith(QLatin1Char('~')))
                // The shell's "~user" is not understood; taking it as a folder named so
                // would quietly put the files somewhere else.
                throw DbError(
                    QStringLiteral("服务器名 \"%1\" 中的文件夹只能以 ~ 或 ~/ 开头").arg(s));
            n.folder = QDir::cleanPath(QDir::current().absoluteFilePath(f));
            break;
        }
        case Engine::Postgres: {
            const QUrl url(s, QUrl::StrictMode);
            if (!url.isValid())
                throw DbError(QStringLiteral("服务器名 \"%1\" 不是 postgres://主机[:端口]：%2")
                                  .arg(s, url.errorString()));
            n.host = url.host().isEmpty() ? QStringLiteral("localhost") : url.host();
            n.port = url.port(5432);
            break;
        }
        case Engine::SqlServer:
            n.server = s;
            break;
    }
    return n;
}

std::unique_ptr<Backend> makeBackend(Engine engine) {
    switch (engine) {
        case Engine::Sqlite:
            return makeSqliteBackend();
        case Engine::Postgres:
            return makePostgresBackend();
        case Engine::SqlServer:
            break;
    }
    return makeOdbcBackend();
}

QString Backend::tableRef(const QString& table) const {
    QString t = table.trimmed();
    if (t.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) t = t.mid(4);
    return t;
}

QString Backend::errorText(const QSqlError& e) const {
    QString t = e.databaseText().trimmed();
    if (t.isEmpty()) t = e.text().trimmed();
    if (t.isEmpty()) t = e.driverText().trimmed();
    return t;
}

QVariant Backend::toDb(const ColumnInfo& col, const QVariant& value) const {
    if (value.isNull() || !value.isValid()) return QVariant();
    switch (col.kind) {
        case ColumnKind::Text:
            return gbk::padFixed(value.toString(), col.width);
        case ColumnKind::VarText:
        case ColumnKind::Memo:
            return value.toString();
        case ColumnKind::Int:
        case ColumnKind::Serial:
            return value.toInt();
        case ColumnKind::Real:
        case ColumnKind::Money:
            return value.toDouble();
        case ColumnKind::DateTime:
            return value.toDateTime();
        case ColumnKind::Picture:
            return value.toByteArray();
        case ColumnKind::Other:
            break;
    }
    return value;
}

QVariant Backend::fromDb(const ColumnInfo& col, const QVariant& value) const {
    if (value.isNull() || !value.isValid()) return QVariant();
    switch (col.kind) {
        case ColumnKind::Text:
        case ColumnKind::VarText:
        case ColumnKind::Memo:
            return value.toString();
        case ColumnKind::Int:
        case ColumnKind::Serial:
            return value.toInt();
        case ColumnKind::Real:
        case ColumnKind::Money:
            return value.toDouble();
        case ColumnKind::DateTime: {
            if (value.metaType().id() == QMetaType::QDateTime) return value;
            const QString s = value.toString();
            QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            if (!dt.isValid()) dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
            return dt;
        }
        case ColumnKind::Picture:
            return value.toByteArray();
        case ColumnKind::Other:
            break;
    }
    return value;
}

}  // namespace corvane::db
