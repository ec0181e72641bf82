/*
 * Chooses a database engine from the server name and holds the shared conversion layer between the
 * client's value forms and what the engines store. parseServerName classifies the text and
 * resolves a folder, a host and port or a plain server name; makeBackend builds the matching
 * engine. Two generic statement classes wrap QSqlQuery for engines without statements of their
 * own, and every error goes through Backend::fail, which maps it to a typed exception. Values pass
 * through toDb or bindStored on the way in and fromDb on the way out, with date-times carried as
 * zone-free wall times in one fixed text form.
 */
#include "platform/db/backend.h"

#include <QDateTime>
#include <QDir>
#include <QSqlField>
#include <QSqlRecord>
#include <QUrl>
#include <cerrno>

#include "platform/db/connection.h"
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
            // Drops the 7-character "sqlite:" prefix; a bare path is kept whole.
            QString f = s.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? s.mid(7) : s;
            if (f.isEmpty())
                throw DbError(QStringLiteral("服务器名 \"%1\" 没有给出数据文件夹").arg(s));
            // "~" or "~/x" is put under the home folder: "~/lib" becomes the home path followed by
            // "/lib".
            if (f == QLatin1String("~") || f.startsWith(QLatin1String("~/")))
                f = QDir::homePath() + f.mid(1);
            else if (f.startsWith(QLatin1Char('~')))
                // The shell's "~user" is not understood; taking it as a folder named so
                // would quietly put the files somewhere else.
                throw DbError(
                    QStringLiteral("服务器名 \"%1\" 中的文件夹只能以 ~ 或 ~/ 开头").arg(s));
            // A relative path is resolved against the process's current folder and cleaned, so
            // "./a/../b" ends as that folder followed by "/b".
            n.folder = QDir::cleanPath(QDir::current().absoluteFilePath(f));
            break;
        }
        case Engine::Postgres: {
            // Strict parsing refuses a malformed name; only host and port are read from the URL,
            // so any path, user or query in it is ignored.
            const QUrl url(s, QUrl::StrictMode);
            if (!url.isValid())
                throw DbError(QStringLiteral("服务器名 \"%1\" 不是 postgres://主机[:端口]：%2")
                                  .arg(s, url.errorString()));
            // No host gives localhost, and no port gives 5432.
            n.host = url.host().isEmpty() ? QStringLiteral("localhost") : url.host();
            n.port = url.port(5432);
            break;
        }
        case Engine::SqlServer:
            // The whole trimmed text is kept as the server name.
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
    // SQL Server, and any engine not returned above, gets the ODBC backend.
    return makeOdbcBackend();
}

QString Backend::tableRef(const QString& table) const {
    QString t = table.trimmed();
    // Only a leading "dbo." is dropped, in any case: "DBO.orders" becomes "orders"; other schema
    // prefixes stay.
    if (t.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive)) t = t.mid(4);
    return t;
}

QString Backend::errorText(const QSqlError& e) const {
    // The database's own message is preferred, then the general text, then the driver's, each
    // trimmed; when all three are empty the result is empty.
    QString t = e.databaseText().trimmed();
    if (t.isEmpty()) t = e.text().trimmed();
    if (t.isEmpty()) t = e.driverText().trimmed();
    return t;
}

QVariant Backend::insertedSerial(QSqlQuery& q, const QString& serialColumn) const {
    // An empty column name means there is no serial, so no id is asked of the driver.
    return serialColumn.isEmpty() ? QVariant() : q.lastInsertId();
}

namespace {
// A statement through the generic driver layer, for engines without their own.
class QueryStatement : public Statement {
  public:
    QueryStatement(Backend& be, QSqlDatabase& db, const QString& sql)
        : Statement(sql), be_(be), q_(db) {
        // Forward-only: rows are read once in order, so the driver need not keep them for moving
        // back.
        q_.setForwardOnly(true);
        // fail always throws, so a statement that does not prepare is never constructed.
        if (!q_.prepare(sql)) be_.fail(q_.lastError());
    }
    void bind(int pos, const QVariant& value) override { q_.bindValue(pos, value); }
    void exec() override {
        // Clears the serial of any earlier run, so insertedSerial reads afresh after each exec.
        serial_ = QVariant();
        serialRead_ = false;
        if (!q_.exec()) {
            const QSqlError e = q_.lastError();
            // Finished before throwing, so the query lets go of its result and can run again.
            q_.finish();
            be_.fail(e);
        }
        // Counted after a good run only; a failed run has thrown above.
        affected_ = q_.numRowsAffected();
    }
    int rowsAffected() const override { return affected_; }
    QVariant insertedSerial() override {
        // The id is read once per exec and cached; the query is finished only after the read,
        // while the result is still there.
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

// A statement with :name markers through the generic driver layer, prepared once.
class NamedQueryStatement : public Statement {
  public:
    NamedQueryStatement(Backend& be, QSqlDatabase& db, const QString& sql)
        : Statement(sql), be_(be), q_(db), names_(markers(sql)) {
        q_.setForwardOnly(true);
        if (!q_.prepare(sql)) be_.fail(q_.lastError());
    }
    void bind(int pos, const QVariant& value) override { q_.bindValue(pos, value); }
    void bindNamed(const QVariantMap& binds) override {
        // Each marker found in the text is bound from the map by its name; a name the map lacks
        // binds an empty QVariant.
        for (const QString& name : names_) q_.bindValue(QLatin1Char(':') + name, binds.value(name));
    }
    void exec() override {
        // Finished right after counting, so no open result is held between runs.
        run();
        affected_ = q_.numRowsAffected();
        q_.finish();
    }
    int rowsAffected() const override { return affected_; }
    QVariant insertedSerial() override { return {}; }
    void selectRows(const std::function<void(QVector<QVariant>&)>& row) override {
        run();
        const QSqlRecord rec = q_.record();
        // Column names and kinds are recorded from the result before any row is read.
        resultColumns_.clear();
        for (int i = 0; i < rec.count(); ++i) {
            ColumnInfo c;
            c.name = rec.fieldName(i);
            c.kind = kindOfValueType(rec.field(i).metaType().id());
            resultColumns_.append(c);
        }
        QVector<QVariant> values(rec.count());
        const int n = rec.count();
        while (q_.next()) {
            // The handler may move the vector out; restoring its size keeps the indexing below in
            // range.
            if (values.size() != n) values.resize(n);  // taken by the last row's handler
            for (int i = 0; i < n; ++i) {
                values[i] = q_.value(i);
                // Every null, typed or not, is handed on as an empty QVariant, so handlers test
                // one form.
                if (values[i].isNull())
                    values[i] = QVariant();
                else if (values[i].typeId() == QMetaType::ULongLong)
                    // The PostgreSQL driver hands a bigint that is not negative over unsigned.
                    values[i] = QVariant(qint64(values[i].toULongLong()));
            }
            row(values);
        }
        // A row the engine could not make ends the rows early as if they were all: the list
        // would be cut without a word.
        const QSqlError e = q_.lastError();
        q_.finish();
        if (e.isValid()) be_.fail(e);
    }

  private:
    void run() {
        if (q_.exec()) return;
        const QSqlError e = q_.lastError();
        q_.finish();
        be_.fail(e);
    }
    Backend& be_;
    QSqlQuery q_;
    QStringList names_;
    int affected_ = 0;
};
}  // namespace

std::unique_ptr<Statement> Backend::prepare(QSqlDatabase& db, const QString& sql) {
    return std::make_unique<QueryStatement>(*this, db, sql);
}

std::unique_ptr<Statement> Backend::prepareNamed(QSqlDatabase& db, const QString& sql) {
    return std::make_unique<NamedQueryStatement>(*this, db, sql);
}

void Statement::bindNamed(const QVariantMap&) {
    throw DbError(QStringLiteral("statement takes its values by position: ") + text_);
}

void Statement::selectRows(const std::function<void(QVector<QVariant>&)>& row) {
    Q_UNUSED(row);
    throw DbError(QStringLiteral("statement gives no rows: ") + text_);
}

// Rows reach row() in the client's form; the second argument is the raw row when any value was
// converted and null otherwise. Example: a SQLite LongLong in an Int column fails inClientForm, is
// converted by fromDb, and the raw row is passed.
void Statement::selectClientRows(const Backend& be, const QList<ColumnInfo>& columns,
                                 const ClientRow& row) {
    const int n = int(columns.size());
    selectRows([&](QVector<QVariant>& raw) {
        // Most values are read in the client's form already: the two lists share one
        // buffer until a column needs converting.
        QVector<QVariant> values = raw;
        bool converted = false;
        // Only positions present in both the columns and the row are checked; extra values pass
        // unchanged.
        for (int i = 0; i < n && i < raw.size(); ++i) {
            const QVariant& v = raw.at(i);
            if (Backend::inClientForm(columns.at(i), v)) continue;
            values[i] = be.fromDb(columns.at(i), v);
            converted = true;
        }
        row(values, converted ? &raw : nullptr);
    });
}

void Statement::selectText(const TextRow& row, TextRead) {
    // Through the values, where the engine has no text of its own to hand over.
    QVector<QByteArray> bytes;
    QVector<const char*> text;
    QVector<int> length;
    selectRows([&](QVector<QVariant>& values) {
        const int n = int(values.size());
        bytes.resize(n);
        text.resize(n);
        length.resize(n);
        for (int i = 0; i < n; ++i) {
            const QVariant& v = values.at(i);
            // A null gives a null pointer with length 0, which selectCells turns into a Null cell.
            if (v.isNull() || !v.isValid()) {
                text[i] = nullptr;
                length[i] = 0;
                continue;
            }
            // Any other value is its string form in UTF-8: a double 2.5 becomes "2.5".
            bytes[i] = v.toString().toUtf8();
            text[i] = bytes[i].constData();
            length[i] = int(bytes[i].size());
        }
        row(text.constData(), length.constData(), n);
    });
}

// Cells point into selectText's buffers, so they are valid only inside the row call.
void Statement::selectCells(const CellRow& row) {
    QVector<Cell> cells;
    selectText(
        [&](const char* const* text, const int* length, int count) {
            cells.resize(count);
            for (int i = 0; i < count; ++i) {
                Cell& c = cells[i];
                c.is = text[i] ? Cell::Is::Text : Cell::Is::Null;
                c.text = text[i];
                c.length = text[i] ? length[i] : 0;
            }
            row(cells.constData(), count);
        },
        TextRead::Whole);
}

// Maps a driver's value type to a column kind; any type not listed, such as a bool or a time, is
// Other.
ColumnKind kindOfValueType(int metaTypeId) {
    switch (metaTypeId) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            return ColumnKind::Int;
        case QMetaType::Double:
        case QMetaType::Float:
            return ColumnKind::Real;
        case QMetaType::QDateTime:
        case QMetaType::QDate:
            return ColumnKind::DateTime;
        case QMetaType::QByteArray:
            return ColumnKind::Picture;
        case QMetaType::QString:
            return ColumnKind::VarText;
        default:
            return ColumnKind::Other;
    }
}

// Always throws. The locked token is looked for in the message text first, so it wins over any
// engine code; then failureKind picks the typed error, and everything else is a plain DbError.
void Backend::fail(const QSqlError& e) const {
    const QString text = errorText(e);
    if (text.contains(QLatin1String(LockedError::kToken))) throw LockedError(text);
    switch (failureKind(e)) {
        case Failure::Retry:
            throw RetryableError(text);
        case Failure::Busy:
            throw BusyError(text);
        case Failure::Lost:
            throw ConnectionLostError(text);
        case Failure::ReadOnly:
            throw ReadOnlyDatabaseError(text);
        case Failure::Full:
            throw DatabaseFullError(text);
        case Failure::Duplicate:
            throw DuplicateKeyError(text);
        case Failure::Denied:
            throw DeniedError(text);
        case Failure::Other:
            break;
    }
    throw DbError(text);
}

// Example: code 2067 is 19 | (8 << 8), a unique constraint, so Duplicate; any other constraint
// code stays Other.
Backend::Failure sqliteFailure(int code, int systemErrno) {
    // Result codes as sqlite3.h numbers them; an extended code keeps its primary code in
    // the low byte.
    enum : int {
        Busy = 5,
        Locked = 6,
        ReadOnly = 8,
        IoErr = 10,
        Full = 13,
        CantOpen = 14,
        Constraint = 19,
        ConstraintPrimaryKey = Constraint | (6 << 8),
        ConstraintUnique = Constraint | (8 << 8),
    };
    // An extended code is reduced to its primary code here, so 517, which is 5 | (2 << 8), counts
    // as Busy.
    switch (code & 0xff) {
        case Busy:
        case Locked:
            // The busy timeout ran out.
            return Backend::Failure::Busy;
        case ReadOnly:
            return Backend::Failure::ReadOnly;
        case Full:
            return Backend::Failure::Full;
        case Constraint:
            return code == ConstraintUnique || code == ConstraintPrimaryKey
                       ? Backend::Failure::Duplicate
                       : Backend::Failure::Other;
        case IoErr:
        case CantOpen:
            // A write the system refused: no room on the disk, or a file or file system
            // that takes no writes (made so after the engine opened it).
            if (systemErrno == ENOSPC || systemErrno == EDQUOT) return Backend::Failure::Full;
            if (systemErrno == EROFS || systemErrno == EPERM || systemErrno == EACCES)
                return Backend::Failure::ReadOnly;
            return Backend::Failure::Other;
        default:
            return Backend::Failure::Other;
    }
}

// Compares the five-character state exactly, except class 08, matched by prefix; an empty or
// unknown state is Other.
Backend::Failure postgresFailure(const QString& sqlstate) {
    // serialization_failure, deadlock_detected: rolled back, worth running again.
    if (sqlstate == QLatin1String("40001") || sqlstate == QLatin1String("40P01"))
        return Backend::Failure::Retry;
    // lock_not_available (lock_timeout), query_canceled (statement_timeout).
    if (sqlstate == QLatin1String("55P03") || sqlstate == QLatin1String("57014"))
        return Backend::Failure::Busy;
    // Class 08, connection exceptions; the server shutting down or starting up
    // (admin_shutdown, crash_shutdown, cannot_connect_now).
    if (sqlstate.startsWith(QLatin1String("08")) || sqlstate == QLatin1String("57P01") ||
        sqlstate == QLatin1String("57P02") || sqlstate == QLatin1String("57P03"))
        return Backend::Failure::Lost;
    // read_only_sql_transaction: a database or server set read-only, a standby.
    if (sqlstate == QLatin1String("25006")) return Backend::Failure::ReadOnly;
    // disk_full.
    if (sqlstate == QLatin1String("53100")) return Backend::Failure::Full;
    // unique_violation.
    if (sqlstate == QLatin1String("23505")) return Backend::Failure::Duplicate;
    // insufficient_privilege: the login's grants or the server's guard of the approval
    // columns refused the write.
    if (sqlstate == QLatin1String("42501")) return Backend::Failure::Denied;
    return Backend::Failure::Other;
}

namespace {
// Digits of text from pos on, count of them exactly; -1 when one is not a digit.
int digits(QStringView text, qsizetype pos, int count) {
    // A span running past the end gives -1 before any character is read, so callers never index
    // out of range.
    if (pos + count > text.size()) return -1;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9') return -1;
        // Example: "0412" from 0 with count 4 gives 412.
        n = n * 10 + (c - u'0');
    }
    return n;
}

// Writes the last count digits of value right to left, zero-padded: 7 with count 2 writes "07";
// higher digits beyond count are dropped.
void putDigits(char16_t*& out, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += count;
}
}  // namespace

// Reads a value as a wall time: the date and clock fields are kept and labelled UTC, so no zone
// conversion shifts them. Example: a text date followed by "T14:07:09.25+08" gives 14:07:09.250,
// the suffix ignored.
QDateTime wallTime(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    switch (value.metaType().id()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid()) return {};
            // The fields are taken as they read in the value's own zone and relabelled UTC, so a
            // local 09:00 stays 09:00.
            return QDateTime(dt.date(), dt.time(), Qt::UTC);
        }
        case QMetaType::QDate: {
            const QDate d = value.toDate();
            return d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : QDateTime();
        }
        default:
            break;
    }
    // Read digit by digit: every date-time a row holds comes through here.
    const QString copy = value.typeId() == QMetaType::QString ? QString() : value.toString();
    QStringView s = value.typeId() == QMetaType::QString
                        ? QStringView(*static_cast<const QString*>(value.constData()))
                        : QStringView(copy);
    s = s.trimmed();
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    // The three digit reads passing means s holds at least 10 characters, so s[4] and s[7] are in
    // range.
    if (year < 0 || month < 0 || day < 0 || s[4] != u'-' || s[7] != u'-') return {};
    const QDate date(year, month, day);
    if (!date.isValid()) return {};
    qsizetype p = 10;
    while (p < s.size() && s[p] == u' ') ++p;
    if (p < s.size() && s[p] == u'T') ++p;
    // A date alone is taken as midnight.
    if (p >= s.size()) return QDateTime(date, QTime(0, 0), Qt::UTC);
    // HH:mm[:ss[.fraction]]; a zone suffix, where an engine adds one, is not part of it.
    const int h = digits(s, p, 2), m = digits(s, p + 3, 2);
    // m passing means s reaches p + 5, so s[p + 2] is in range.
    if (h < 0 || m < 0 || s[p + 2] != u':') return {};
    p += 5;
    int sec = 0, ms = 0;
    if (p < s.size() && s[p] == u':') {
        sec = digits(s, p + 1, 2);
        if (sec < 0) return {};
        p += 3;
        if (p < s.size() && s[p] == u'.') {
            ++p;
            // Fraction digits weigh 100, 10, 1, then 0, so digits past the milliseconds add
            // nothing: ".1239" gives 123.
            int scale = 100;
            for (; p < s.size() && s[p] >= u'0' && s[p] <= u'9'; ++p, scale /= 10)
                ms += (s[p].unicode() - u'0') * scale;
        }
    }
    // Fields such as 24:00 or 12:60 make an invalid time and an invalid result.
    const QTime time(h, m, sec, ms);
    if (!time.isValid()) return {};
    return QDateTime(date, time, Qt::UTC);
}

// Writes the fixed 23-character form yyyy-MM-dd HH:mm:ss.zzz digit by digit; a year outside 0 to
// 9999, which does not fit four digits, goes through QDateTime::toString instead.
QString wallTimeText(const QDateTime& wall) {
    if (!wall.isValid()) return {};
    const QDate d = wall.date();
    const QTime t = wall.time();
    if (d.year() < 0 || d.year() > 9999)
        return wall.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QString text(23, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    putDigits(out, d.year(), 4);
    *out++ = u'-';
    putDigits(out, d.month(), 2);
    *out++ = u'-';
    putDigits(out, d.day(), 2);
    *out++ = u' ';
    putDigits(out, t.hour(), 2);
    *out++ = u':';
    putDigits(out, t.minute(), 2);
    *out++ = u':';
    putDigits(out, t.second(), 2);
    *out++ = u'.';
    putDigits(out, t.msec(), 3);
    return text;
}

// Converts a client value to what the column stores; an invalid value, a null string, or a null of
// a type other than int or double becomes an empty QVariant, which the engine takes as null.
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
            // Fixed-width text is handed to gbk::padFixed with the column's width.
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

// A non-null string for a fixed-width column is first offered to the statement's bindFixed; when
// that returns false, and in every other case, the value goes through toDb and bind.
void Backend::bindStored(Statement& st, int pos, const ColumnInfo& col,
                         const QVariant& value) const {
    if (col.kind == ColumnKind::Text && value.typeId() == QMetaType::QString) {
        const QString& s = *static_cast<const QString*>(value.constData());
        if (!s.isNull() && st.bindFixed(pos, s, col.width)) return;
    }
    st.bind(pos, toDb(col, value));
}

// Tells whether a value read back already has the client's type for its column: an empty value and
// any Other column count as ready, a date-time never does, so it always passes through wallTime.
bool Backend::inClientForm(const ColumnInfo& col, const QVariant& value) {
    if (!value.isValid()) return true;
    if (value.isNull()) return false;  // a typed null comes back as no value at all
    const int type = value.metaType().id();
    switch (col.kind) {
        case ColumnKind::Text:
        case ColumnKind::VarText:
        case ColumnKind::Memo:
            return type == QMetaType::QString;
        case ColumnKind::Int:
        case ColumnKind::Serial:
            return type == QMetaType::Int;
        case ColumnKind::Real:
        case ColumnKind::Money:
            return type == QMetaType::Double;
        case ColumnKind::Picture:
            return type == QMetaType::QByteArray;
        case ColumnKind::DateTime:
            return false;
        case ColumnKind::Other:
            return true;
    }
    return false;
}

QVariant Backend::fromDb(const ColumnInfo& col, const QVariant& value) const {
    // Null or empty values come back as an empty QVariant whatever the column.
    if (value.isNull() || !value.isValid()) return QVariant();
    // Most rows arrive in the client's form already: kept, not converted again.
    if (inClientForm(col, value)) return value;
    const int type = value.metaType().id();
    switch (col.kind) {
        case ColumnKind::Text:
        case ColumnKind::VarText:
        case ColumnKind::Memo:
            // Text kinds take the string form of whatever type the engine handed over.
            return value.toString();
        case ColumnKind::Int:
        case ColumnKind::Serial:
            // A file database hands every integer over as 64 bits.
            if (type == QMetaType::LongLong)
                return QVariant(int(*static_cast<const qlonglong*>(value.constData())));
            return QVariant(value.toInt());
        case ColumnKind::Real:
        case ColumnKind::Money:
            // A whole amount comes from a file database as an integer.
            if (type == QMetaType::LongLong)
                return QVariant(double(*static_cast<const qlonglong*>(value.constData())));
            return QVariant(value.toDouble());
        case ColumnKind::DateTime: {
            // An unreadable date-time gives an empty QVariant rather than an invalid QDateTime.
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
