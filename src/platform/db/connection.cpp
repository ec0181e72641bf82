/*
 * Holds one database session, registered with Qt under its own name, plus a backend chosen from
 * the "SERVER NAME" parameter that does the engine-specific work. Calls go through ready(), which
 * reopens a session found closed, flagged for reopening or refusing writes, but never inside a
 * transaction. Statements are cached per text and dropped whenever the session is made anew. The
 * watched() wrapper sets the flags that make the next ready() reopen. Attached datasets are reset
 * and closed before the session closes.
 */
#include "platform/db/connection.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>

#include "platform/db/catalog.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

namespace corvane::db {

namespace {
// Gives each Connection a distinct Qt connection name, even when two share the same name; it is
// atomic so constructions on different threads do not take the same number.
std::atomic<int> connectionSerial{0};
}  // namespace

// For example, name "main" with serial 3 becomes "corvane.main.3".
Connection::Connection(const QString& name, QObject* parent)
    : QObject(parent),
      name_(name),
      sqlName_(QStringLiteral("corvane.%1.%2").arg(name).arg(++connectionSerial)) {}

// Datasets lose their pointer back to this connection first. The inner scope releases the
// QSqlDatabase copy before removeDatabase, which expects no copies to still be alive.
Connection::~Connection() {
    for (Dataset* ds : datasets_) ds->conn_ = nullptr;
    dropStatements();
    if (QSqlDatabase::contains(sqlName_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(sqlName_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(sqlName_);
    }
}

// Lines read "KEY=value". The key is trimmed and compared without case, and the raw value of the
// first match is returned, so " 2000" keeps its blank. Lines with no "=" are skipped, and an empty
// string comes back when nothing matches.
QString Connection::param(const QString& name) const {
    for (const QString& line : params_) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

bool Connection::readOnly() const {
    return param(QStringLiteral("OPEN MODE"))
               .trimmed()
               .compare(QLatin1String("READ ONLY"), Qt::CaseInsensitive) == 0;
}

int Connection::busyTimeout() const {
    bool ok = false;
    const int ms = param(QStringLiteral("BUSY TIMEOUT")).trimmed().toInt(&ok);
    // A missing, non-numeric or negative setting gives 5000 ms; 0 is kept.
    return ok && ms >= 0 ? ms : 5000;
}

void Connection::open() {
    if (isOpen()) return;
    // What is left of a session found gone goes first; its statements before the handle.
    dropStatements();
    if (QSqlDatabase::contains(sqlName_)) {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(sqlName_);
    }
    // The backend is rebuilt on every open, so a changed "SERVER NAME" takes effect here. The
    // column cache is cleared and the generation counter moves on for the new session.
    backend_ = makeBackend(engineForServer(param(QStringLiteral("SERVER NAME"))));
    columnCache_.clear();
    ++generation_;
    inTransaction_ = false;
    opened_ = lost_ = reopenFirst_ = false;
    QSqlDatabase db;
    try {
        backend_->open(db, *this);
    } catch (...) {
        // The failed registration is removed so the next open starts clean; the local copy is
        // released first.
        if (QSqlDatabase::contains(sqlName_)) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(sqlName_);
        }
        throw;
    }
    // This is set only once the backend has opened, so a throwing open leaves the connection not
    // open.
    opened_ = true;
}

void Connection::close() {
    if (!opened_ && !QSqlDatabase::contains(sqlName_)) return;
    // Emitted first, while the session and datasets are still usable by listeners.
    emit closing();
    // Closing the library drops what is not applied: first everywhere, so that no close
    // (a master closing its details, say) refuses.
    const auto open = datasets_;
    for (Dataset* ds : open) ds->resetPending();
    for (Dataset* ds : open) ds->closeDropping();
    {
        QSqlDatabase db = QSqlDatabase::database(sqlName_, false);
        dropStatements();
        // Rolls back only when a transaction is open and the handle is still open.
        if (inTransaction_ && db.isOpen()) backend_->rollback(db);
        db.close();
    }
    inTransaction_ = false;
    if (QSqlDatabase::contains(sqlName_)) QSqlDatabase::removeDatabase(sqlName_);
    columnCache_.clear();
    ++generation_;
    opened_ = lost_ = reopenFirst_ = false;
}

// When writing is true, the backend is also asked whether the session refuses writes, and a
// refusing session is reopened.
QSqlDatabase Connection::ready(bool writing) {
    if (!opened_) throw DbError(QStringLiteral("连接 %1 尚未建立").arg(name_));
    // Never under a transaction: what it sent before would be gone with the old session
    // while the rest went to the new one. Its next statement fails as the session stands.
    if (!inTransaction_) {
        bool fresh = !reopenFirst_;
        if (fresh) {
            QSqlDatabase db = database();
            fresh = db.isOpen() && !(writing && backend_->writesRefused(db, *this));
        }
        if (!fresh) reopen();
    }
    return database();
}

void Connection::reopen() {
    dropStatements();
    if (QSqlDatabase::contains(sqlName_)) {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(sqlName_);
    }
    QSqlDatabase db;
    try {
        // Only a DbError is turned into a lost connection here. It flags lost and reopenFirst_ so
        // that the next ready() tries again.
        backend_->open(db, *this);
    } catch (const DbError& e) {
        db = QSqlDatabase();
        if (QSqlDatabase::contains(sqlName_)) QSqlDatabase::removeDatabase(sqlName_);
        lost_ = reopenFirst_ = true;
        throw ConnectionLostError(e.message());
    }
    lost_ = reopenFirst_ = false;
}

template <class Step>
decltype(auto) Connection::watched(Step&& step) {
    try {
        return step();
    } catch (const ConnectionLostError&) {
        lost_ = reopenFirst_ = true;
        throw;
    } catch (const ReadOnlyDatabaseError&) {
        // The cause may go (write access given back, the server's setting undone) while a
        // session that met it would keep refusing.
        if (!readOnly()) reopenFirst_ = true;
        throw;
    }
}

void Connection::dropStatements() {
    prepared_.clear();
    named_.clear();
    recent_ = {};
}

bool Connection::isOpen() const {
    return QSqlDatabase::contains(sqlName_) && QSqlDatabase::database(sqlName_, false).isOpen();
}

Backend& Connection::backend() {
    if (!backend_) throw DbError(QStringLiteral("连接 %1 尚未建立").arg(name_));
    return *backend_;
}

Engine Connection::engine() const {
    // Before the first open there is no backend, so the engine comes from "SERVER NAME".
    return backend_ ? backend_->engine() : engineForServer(param(QStringLiteral("SERVER NAME")));
}

QSqlDatabase Connection::database() const {
    return QSqlDatabase::database(sqlName_, false);
}

// Uses the backend's catalog once one exists. Otherwise the catalog is picked by engine, and
// SqlServer falls through to the mssql one.
QString Connection::statement(const QString& catalogName) const {
    if (backend_) return backend_->catalog().text(catalogName);
    switch (engine()) {
        case Engine::Sqlite:
            return sqliteCatalog().text(catalogName);
        case Engine::Postgres:
            return postgresCatalog().text(catalogName);
        case Engine::SqlServer:
            break;
    }
    return mssqlCatalog().text(catalogName);
}

void Connection::begin() {
    if (!opened_) throw DbError(QStringLiteral("连接 %1 尚未建立").arg(name_));
    if (inTransaction_) throw DbError(QStringLiteral("连接 %1 已在事务中").arg(name_));
    // Asks for a writable session, since the transaction will write.
    QSqlDatabase db = ready(true);
    try {
        watched([&] { backend_->begin(db); });
    } catch (const ConnectionLostError&) {
        // Found gone as the transaction starts (the server restarted while the session sat
        // idle): nothing of the transaction was sent, so it begins on a new session.
        db = QSqlDatabase();
        db = ready(true);
        watched([&] { backend_->begin(db); });
    }
    // Set only after begin succeeds, so a failed begin leaves the connection outside a
    // transaction.
    inTransaction_ = true;
}

void Connection::commit() {
    // Skips ready(): reopening here would drop the transaction. If commit throws, inTransaction_
    // stays true.
    QSqlDatabase db = database();
    watched([&] { backend_->commit(db); });
    inTransaction_ = false;
}

void Connection::rollback() {
    if (!inTransaction_) return;
    // Cleared before the call, so a rollback that throws still leaves the connection outside a
    // transaction.
    inTransaction_ = false;
    QSqlDatabase db = database();
    backend_->rollback(db);
}

// Distinct marker names in first-seen order: ":a or :b or :a" gives [a, b].
QStringList markers(const QString& sql) {
    QStringList names;
    numberedMarkers(sql, names);
    names.removeDuplicates();
    return names;
}

// Rewrites each :name outside quotes to $1, $2 and so on in order of appearance, with repeats
// numbered again. "x=:a or y=:b or z=:a" becomes "x=$1 or y=$2 or z=$3" with names [a, b, a].
// Quoted text is matched first and consumed, so markers inside it are skipped. The lookbehind
// leaves "::int" casts and "a:b" alone.
QString numberedMarkers(const QString& sql, QStringList& names) {
    // Markers outside quoted text.
    static const QRegularExpression marker(
        QStringLiteral(R"(('[^']*'|"[^"]*")|(?<![:\w]):([A-Za-z_]\w*))"));
    names.clear();
    QString out;
    out.reserve(sql.size());
    qsizetype from = 0;
    auto it = marker.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        // A quoted-text match leaves group 2 empty, and its text is copied through as it stands.
        if (m.capturedLength(2) == 0) continue;
        names << m.captured(2);
        out += QStringView(sql).mid(from, m.capturedStart() - from);
        out += QLatin1Char('$') + QString::number(names.size());
        from = m.capturedEnd();
    }
    out += QStringView(sql).mid(from);
    return out;
}

void bindAll(QSqlQuery& q, const QString& sql, const QVariantMap& binds) {
    // A marker with no value binds null.
    for (const QString& name : markers(sql))
        q.bindValue(QLatin1Char(':') + name, binds.value(name));
}

void Connection::sent(const QString& sql, const QVariantMap& binds) {
    // Counts every statement sent and hands its text and values to the observer, if one is set.
    ++statementCount_;
    if (observer_) observer_(sql, binds);
}

std::shared_ptr<Statement> Connection::preparedNamed(const QString& sql, const QVariantMap& binds) {
    // Outside a transaction the session may be made anew first, which drops the statements.
    if (!inTransaction_) ready();
    std::shared_ptr<Statement> st;
    // The ring is matched by the string's data pointer and length, so the same shared text hits
    // without hashing. Equal text held in another buffer falls through to the hash lookup.
    for (const Recent& r : recent_)
        if (r.statement && r.sql.constData() == sql.constData() && r.sql.size() == sql.size()) {
            st = r.statement;
            break;
        }
    if (!st) {
        auto it = named_.find(sql);
        if (it == named_.end()) {
            // Texts are the catalog's and the tables' own, a few dozen; a connection that
            // somehow made many more starts again rather than keep them all.
            if (named_.size() >= 256) {
                named_.clear();
                recent_ = {};
            }
            QSqlDatabase db = database();
            it = named_.insert(sql, std::shared_ptr<Statement>(makeStatement(db, sql, true)));
        }
        st = *it;
        // The write index wraps by modulo over the ring's size, replacing the oldest entry.
        recent_[recentNext_++ % recent_.size()] = {sql, st};
    }
    // The caller holds it while it runs: a row handler that reaches the connection cannot
    // drop it.
    st->bindNamed(binds);
    sent(sql, binds);
    return st;
}

QList<ColumnInfo> Connection::select(const QString& sql, const QVariantMap& binds,
                                     const std::function<void(QVector<QVariant>&)>& row) {
    return watched([&] {
        const std::shared_ptr<Statement> st = preparedNamed(sql, binds);
        // Rows go to the callback, and the result's columns are returned afterwards.
        st->selectRows(row);
        return st->resultColumns();
    });
}

void Connection::selectClientRows(const QString& sql, const QVariantMap& binds,
                                  const QList<ColumnInfo>& columns,
                                  const Statement::ClientRow& row) {
    watched([&] {
        const std::shared_ptr<Statement> st = preparedNamed(sql, binds);
        st->selectClientRows(*backend_, columns, row);
    });
}

QList<ColumnInfo> Connection::selectText(const QString& sql, const QVariantMap& binds,
                                         const Statement::TextRow& row, Statement::TextRead how) {
    return watched([&] {
        const std::shared_ptr<Statement> st = preparedNamed(sql, binds);
        st->selectText(row, how);
        return st->resultColumns();
    });
}

QList<ColumnInfo> Connection::selectCells(const QString& sql, const QVariantMap& binds,
                                          const Statement::CellRow& row) {
    return watched([&] {
        const std::shared_ptr<Statement> st = preparedNamed(sql, binds);
        st->selectCells(row);
        return st->resultColumns();
    });
}

// Returns the first column of the first row, or a null QVariant when there are no rows or that row
// is empty. Later rows are still read.
QVariant Connection::selectValue(const QString& sql, const QVariantMap& binds) {
    QVariant first;
    bool seen = false;
    select(sql, binds, [&](QVector<QVariant>& values) {
        if (!seen && !values.isEmpty()) first = values.at(0);
        seen = true;
    });
    return first;
}

int Connection::run(const QString& sql, const QVariantMap& binds) {
    return watched([&] {
        const std::shared_ptr<Statement> st = preparedNamed(sql, binds);
        st->exec();
        // Returns the row count the statement reports as affected.
        return st->rowsAffected();
    });
}

QSqlQuery Connection::exec(const QString& sql, const QVariantMap& binds) {
    // Builds a new forward-only query on each call, outside both statement caches. Prepare and
    // exec errors are handed to the backend's fail().
    QSqlQuery q(ready());
    q.setForwardOnly(true);
    watched([&] {
        if (!q.prepare(sql)) backend_->fail(q.lastError());
        bindAll(q, sql, binds);
        sent(sql, binds);
        if (!q.exec()) backend_->fail(q.lastError());
    });
    return q;
}

std::shared_ptr<Statement> Connection::prepared(const QString& sql) {
    // A save prepares its statements inside its transaction, where the session stays.
    if (!inTransaction_) ready();
    // The cache is looked up before the opened_ check, so a cached statement comes back even then.
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return *it;
    // A session lost under the transaction fails as its statement runs.
    if (!opened_) throw DbError(QStringLiteral("连接 %1 尚未建立").arg(name_));
    // Statements a table assembles are few (an update per set of changed columns); a
    // connection that somehow made many starts again rather than keep them all.
    if (prepared_.size() >= 256) prepared_.clear();
    QSqlDatabase db = database();
    std::shared_ptr<Statement> st =
        watched([&] { return std::shared_ptr<Statement>(makeStatement(db, sql, false)); });
    return *prepared_.insert(sql, std::move(st));
}

std::unique_ptr<Statement> Connection::makeStatement(QSqlDatabase& db, const QString& sql,
                                                     bool named) {
    // A qualified call runs the base Backend implementation, bypassing the engine's override.
    if (genericStatements_)
        return named ? backend_->Backend::prepareNamed(db, sql)
                     : backend_->Backend::prepare(db, sql);
    return named ? backend_->prepareNamed(db, sql) : backend_->prepare(db, sql);
}

void Connection::execPrepared(Statement& st) {
    watched([&] {
        // Sends the statement's text with no values and without ready(), leaving the session as it
        // stands.
        sent(st.text());
        st.exec();
    });
}

const QList<ColumnInfo>& Connection::columns(const QString& table) {
    // Cached per table until the next open or close. A table with no columns reported is treated
    // as an invalid object name.
    auto it = columnCache_.find(table);
    if (it == columnCache_.end()) {
        QSqlDatabase db = ready();
        QList<ColumnInfo> cols = watched([&] { return backend().columns(db, table); });
        if (cols.isEmpty()) throw DbError(QStringLiteral("对象名 '%1' 无效。").arg(table));
        it = columnCache_.insert(table, cols);
    }
    return *it;
}

void Connection::attach(Dataset* ds) {
    // The same dataset is never listed twice.
    if (!datasets_.contains(ds)) datasets_.append(ds);
}

void Connection::detach(Dataset* ds) {
    datasets_.removeAll(ds);
}

}  // namespace corvane::db
