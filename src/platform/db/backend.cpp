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

QVariant Backend::insertedSerial(QSqlQuery& q, const QString& serialColumn) const {
    return serialColumn.isEmpty() ? QVariant() : q.lastInsertId();
}

namespace {
// A statement through the generic driver layer, for engines without their own.
class QueryStatement : public Statement {
  public:
    QueryStatement(Backend& be, QSqlDatabase& db, const QString& sql)
        : Statement(sql), be_(be), q_(db) {
        q_.setForwardOnly(true);
        if (!q_.prepare(sql)) be_.fail(q_.lastError());
    }
    void bind(int pos, const QVariant& value) override { q_.bindValue(pos, value); }
    void exec() override {
        serial_ = QVariant();
        serialRead_ = false;
        if (!q_.exec()) {
            const QSqlError e = q_.lastError();
            q_.finish();
            be_.fail(e);
        }
        affected_ = q_.numRowsAffected();
    }
    int rowsAffected() const override { return affected_; }
    QVariant insertedSerial() override {
        if (!serialRead_) {
            // The serial column's name only tells whether there is one.
            serial_ = be_.insertedSerial(q_, QStringLiteral("serial"));
            serialRead_ = true;
            q_.finish();
        }
        return serial_;
    }

  private:
    Backend& be_;
    QSqlQuery q_;
    int affected_ = 0;
    QVariant serial_;
    bool serialRead_ = false;
};
}  // namespace

std::unique_ptr<Statement> Backend::prepare(QSqlDatabase& db, const QString& sql) {
    return std::make_unique<QueryStatement>(*this, db, sql);
}

void Backend::fail(const QSqlError& e) const {
    const QString text = errorText(e);
    switch (failureKind(e)) {
        case Failure::Retry:
            throw RetryableError(text);
        case Failure::Busy:
            throw BusyError(text);
        case Failure::Other:
            break;
    }
    throw DbError(text);
}

QDateTime wallTime(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    switch (value.metaType().id()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid()) return {};
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
        }
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            return d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : QDateTime();
        }
        default:
            break;
    }
    const QString s = value.toString().trimmed();
    const QDate date = QDate::fromString(s.left(10), Qt::ISODate);
    if (!date.isValid()) return {};
    QString rest = s.mid(10).trimmed();
    if (rest.startsWith(QLatin1Char('T'))) rest = rest.mid(1);
    if (rest.isEmpty()) return QDateTime(date, QTime(0, 0), Qt::UTC);
    // HH:mm[:ss[.fraction]]; a zone suffix, where an engine adds one, is not part of it.
    int end = 0;
    while (end < rest.size() && (rest.at(end).isDigit() || rest.at(end) == QLatin1Char(':') ||
                                 rest.at(end) == QLatin1Char('.')))
        ++end;
    int h = 0, m = 0, sec = 0, ms = 0;
    const QStringList hms = rest.left(end).split(QLatin1Char(':'));
    bool ok = hms.size() >= 2;
    if (ok) h = hms.at(0).toInt(&ok);
    if (ok) m = hms.at(1).toInt(&ok);
    if (ok && hms.size() >= 3) {
        const QString secs = hms.at(2);
        const int dot = secs.indexOf(QLatin1Char('.'));
        sec = (dot < 0 ? secs : secs.left(dot)).toInt(&ok);
        if (ok && dot >= 0) {
            const QString frac = (secs.mid(dot + 1) + QStringLiteral("000")).left(3);
            ms = frac.toInt(&ok);
        }
    }
    const QTime time(h, m, sec, ms);
    if (!ok || !time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

QString wallTimeText(const QDateTime& wall) {
    return wall.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QVariant Backend::toDb(const ColumnInfo& col, const QVariant& value) const {
    if (!value.isValid()) return QVariant();
    // A value already of the stored type is passed on as it is (a shared copy): every value
    // of a save comes through here, so the common types are told apart cheaply.
    const int type = value.typeId();
    if (type == QMetaType::QString) {
        if (static_cast<const QString*>(value.constData())->isNull()) return QVariant();
    } else if (type != QMetaType::Int && type != QMetaType::Double && value.isNull()) {
        return QVariant();
    }
    switch (col.kind) {
        case ColumnKind::Text:
            return gbk::padFixed(type == QMetaType::QString
                                     ? *static_cast<const QString*>(value.constData())
                                     : value.toString(),
                                 col.width);
        case ColumnKind::VarText:
        case ColumnKind::Memo:
            return type == QMetaType::QString ? value : QVariant(value.toString());
        case ColumnKind::Int:
        case ColumnKind::Serial:
            return type == QMetaType::Int ? value : QVariant(value.toInt());
        case ColumnKind::Real:
        case ColumnKind::Money:
            return type == QMetaType::Double ? value : QVariant(value.toDouble());
        case ColumnKind::DateTime: {
            // Bound as text, the engine takes the wall time as it is: no zone of the driver
            // or the session comes between.
            const QDateTime wall = wallTime(value);
            return wall.isValid() ? QVariant(wallTimeText(wall)) : QVariant();
        }
        case ColumnKind::Picture:
            return value.toByteArray();
        case ColumnKind::Other:
            break;
    }
    return value;
}

void Backend::bindStored(Statement& st, int pos, const ColumnInfo& col,
                         const QVariant& value) const {
    if (col.kind == ColumnKind::Text && value.typeId() == QMetaType::QString) {
        const QString& s = *static_cast<const QString*>(value.constData());
        if (!s.isNull() && st.bindFixed(pos, s, col.width)) return;
    }
    st.bind(pos, toDb(col, value));
}

QVariant Backend::fromDb(const ColumnInfo& col, const QVariant& value) const {
    if (value.isNull() || !value.isValid()) return QVariant();
    const int type = value.metaType().id();
    switch (col.kind) {
        case ColumnKind::Text:
        case ColumnKind::VarText:
        case ColumnKind::Memo:
            // Most rows arrive in the client's form already: kept, not converted again.
            return type == QMetaType::QString ? value : QVariant(value.toString());
        case ColumnKind::Int:
        case ColumnKind::Serial:
            return type == QMetaType::Int ? value : QVariant(value.toInt());
        case ColumnKind::Real:
        case ColumnKind::Money:
            return type == QMetaType::Double ? value : QVariant(value.toDouble());
        case ColumnKind::DateTime: {
            const QDateTime wall = wallTime(value);
            return wall.isValid() ? QVariant(wall) : QVariant();
        }
        case ColumnKind::Picture:
            return value.toByteArray();
        case ColumnKind::Other:
            break;
    }
    return value;
}

}  // namespace corvane::db
