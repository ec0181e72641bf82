#include "platform/db/table.h"

#include <QSqlQuery>
#include <algorithm>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"

namespace corvane::db {

Table::Table(Connection* conn, const QString& name, QObject* parent)
    : Dataset(conn, name, parent) {}

Table::~Table() {
    if (master_) master_->details_.removeAll(this);
}

void Table::setIndexFieldNames(const QString& names) {
    index_.clear();
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        index_.append(n.trimmed());
}

void Table::setRange(const QVariantList& start, const QVariantList& end) {
    rangeStart_ = start;
    rangeEnd_ = end;
}

void Table::applyRange() {
    if (!active()) return;
    try {
        refuseReread();
    } catch (const PendingChangesError&) {
        rangeStart_ = readStart_;
        rangeEnd_ = readEnd_;
        throw;
    }
    refresh();
}

void Table::cancelRange() {
    rangeStart_.clear();
    rangeEnd_.clear();
    applyRange();
}

void Table::setMaster(Dataset* master, const QStringList& masterFields,
                      const QStringList& detailFields) {
    if (master_) {
        disconnect(master_, nullptr, this, nullptr);
        master_->details_.removeAll(this);
    }
    master_ = master;
    masterFields_ = masterFields;
    detailFields_ = detailFields;
    if (master_) {
        connect(master_, &Dataset::currentChanged, this, &Table::masterMoved);
        connect(master_, &Dataset::dataReset, this, &Table::masterMoved);
        master_->details_.append(this);
    }
}

QVariantList Table::currentMasterKey() const {
    QVariantList key;
    if (!master_ || !master_->active() || master_->isEmpty()) return key;
    for (const QString& f : masterFields_) key.append(master_->value(f));
    return key;
}

void Table::masterMoved() {
    if (!active() || editing()) return;
    const QVariantList key = currentMasterKey();
    if (key == masterKey_) return;
    // The master refuses to move while this detail holds pending changes; what still gets
    // here (the master's row deleted or its new record cancelled) keeps them, and the
    // detail follows once they are applied or cancelled.
    if (updatesPendingWithDetails()) return;
    refresh();
}

void Table::followMaster() {
    if (!active() || !master_ || editing() || updatesPendingWithDetails()) return;
    if (currentMasterKey() != masterKey_) refresh();
}

void Table::readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) {
    if (table_.isEmpty()) throw DbError(QStringLiteral("%1: no table name").arg(name_));
    Backend& be = conn_->backend();
    columns = conn_->columns(table_);
    auto colIndex = [&](const QString& n) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).name.compare(n, Qt::CaseInsensitive) == 0) return i;
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name_, n));
    };
    QStringList select, where, order;
    QVariantMap binds;
    for (const ColumnInfo& c : columns) select.append(be.selectColumn(c));
    for (int i = 0; i < rangeStart_.size() && i < index_.size(); ++i) {
        const ColumnInfo& c = columns.at(colIndex(index_.at(i)));
        const QString s = QStringLiteral("rs%1").arg(i), e = QStringLiteral("re%1").arg(i);
        where.append(QStringLiteral("%1 >= :%2 and %1 <= :%3").arg(be.quoteName(c.name), s, e));
        binds.insert(s, be.toDb(c, rangeStart_.at(i)));
        binds.insert(e, be.toDb(c, rangeEnd_.value(i, rangeStart_.at(i))));
    }
    readStart_ = rangeStart_;
    readEnd_ = rangeEnd_;
    masterKey_ = currentMasterKey();
    if (master_) {
        if (masterKey_.isEmpty()) return;  // no master row: no detail rows
        for (int i = 0; i < detailFields_.size(); ++i) {
            const ColumnInfo& c = columns.at(colIndex(detailFields_.at(i)));
            const QString m = QStringLiteral("mk%1").arg(i);
            where.append(QStringLiteral("%1 = :%2").arg(be.quoteName(c.name), m));
            binds.insert(m, be.toDb(c, masterKey_.value(i)));
        }
    }
    for (const QString& f : index_) order.append(be.quoteName(columns.at(colIndex(f)).name));
    QString sql =
        QStringLiteral("select %1 from %2").arg(select.join(QLatin1Char(',')), be.tableRef(table_));
    if (!where.isEmpty()) sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    if (!order.isEmpty()) sql += QStringLiteral(" order by ") + order.join(QLatin1Char(','));
    QSqlQuery q = conn_->exec(sql, binds);
    const int n = columns.size();
    while (q.next()) {
        Row r;
        r.values.resize(n);
        r.original.resize(n);
        for (int i = 0; i < n; ++i) {
            QVariant raw = q.value(i);
            if (raw.isNull()) raw = QVariant();
            r.original[i] = raw;
            r.values[i] = be.fromDb(columns.at(i), raw);
        }
        rows.append(std::move(r));
    }
}

void Table::initNewRecord(Row& row) {
    const QVariantList key = currentMasterKey();
    for (int i = 0; i < detailFields_.size() && i < key.size(); ++i) {
        const int f = fieldIndex(detailFields_.at(i));
        if (f >= 0) row.values[f] = key.at(i);
    }
}

bool Table::updatesPending() const {
    if (!deleted_.isEmpty()) return true;
    for (const Row& r : rows_)
        if (r.status != RowStatus::Unchanged) return true;
    return false;
}

void Table::resetPending() {
    deleted_.clear();
    for (Row& r : rows_) r.status = RowStatus::Unchanged;
}

void Table::storePost(Row& row, bool inserted) {
    Dataset::storePost(row, inserted);
    if (!cached_) sendPosted(*conn_, {this});
}

void Table::storeDelete(int r) {
    if (rows_.at(r).status == RowStatus::Inserted) return;
    deleted_.append(rows_.at(r).original);
    if (cached_) return;
    try {
        sendPosted(*conn_, {this});
    } catch (...) {
        deleted_.removeLast();
        throw;
    }
}

QString Table::whereForOriginal(const QVector<QVariant>& original, QVariantMap& binds) const {
    Backend& be = conn_->backend();
    QStringList parts;
    for (int i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_.at(i);
        if (!be.comparable(c)) continue;
        const QString p = QStringLiteral("o%1").arg(i);
        parts.append(be.nullSafeEquals(be.quoteName(c.name), QLatin1Char(':') + p));
        binds.insert(p, original.at(i));
    }
    return parts.join(QStringLiteral(" and "));
}

namespace {
// Whether a value the user left is the value read (both in the client's form).
bool sameValue(const ColumnInfo& c, const QVariant& a, const QVariant& b) {
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if (an || bn) return an && bn;
    switch (c.kind) {
        case ColumnKind::Text:
            return gbk::rtrim(a.toString()) == gbk::rtrim(b.toString());
        case ColumnKind::VarText:
        case ColumnKind::Memo:
            return a.toString() == b.toString();
        case ColumnKind::Int:
        case ColumnKind::Serial:
        case ColumnKind::Real:
        case ColumnKind::Money:
            return a.toDouble() == b.toDouble();
        case ColumnKind::DateTime:
            return a.toDateTime() == b.toDateTime();
        case ColumnKind::Picture:
            return a.toByteArray() == b.toByteArray();
        case ColumnKind::Other:
            break;
    }
    return a == b;
}
}  // namespace

QList<int> Table::changedColumns(const Row& row) const {
    // Compared with the value as read, not with a stored form made again from it: a column
    // the user left keeps whatever form another program stored (unpadded, too long, a date
    // without milliseconds).
    Backend& be = conn_->backend();
    QList<int> changed;
    for (int i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_.at(i);
        if (c.kind == ColumnKind::Serial) continue;
        if (!sameValue(c, row.values.at(i), be.fromDb(c, row.original.at(i)))) changed.append(i);
    }
    return changed;
}

void Table::writePending(Connection& conn, QHash<int, QVariant>& newSerials) {
    Backend& be = conn.backend();
    QSqlDatabase db = conn.database();
    const QString table = be.tableRef(table_);
    auto expectOne = [&](const QSqlQuery& q) {
        if (q.numRowsAffected() != 1) throw ConflictError(table);
    };
    for (const auto& original : deleted_) {
        QVariantMap binds;
        const QString sql =
            QStringLiteral("delete from %1 where %2").arg(table, whereForOriginal(original, binds));
        expectOne(conn.exec(sql, binds));
    }
    for (int r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_.at(r);
        if (row.status == RowStatus::Modified) {
            QVariantMap binds;
            QStringList sets;
            for (int i : changedColumns(row)) {
                const ColumnInfo& c = columns_.at(i);
                const QString p = QStringLiteral("v%1").arg(i);
                sets.append(QStringLiteral("%1 = :%2").arg(be.quoteName(c.name), p));
                binds.insert(p, be.toDb(c, row.values.at(i)));
            }
            if (sets.isEmpty()) continue;
            const QString sql =
                QStringLiteral("update %1 set %2 where %3")
                    .arg(table, sets.join(QLatin1Char(',')), whereForOriginal(row.original, binds));
            expectOne(conn.exec(sql, binds));
        } else if (row.status == RowStatus::Inserted) {
            QStringList names, markers;
            QVariantMap binds;
            QString serial;
            for (int i = 0; i < columns_.size(); ++i) {
                const ColumnInfo& c = columns_.at(i);
                if (c.kind == ColumnKind::Serial) {
                    serial = c.name;
                    continue;
                }
                const QString p = QStringLiteral("v%1").arg(i);
                names.append(be.quoteName(c.name));
                markers.append(QLatin1Char(':') + p);
                binds.insert(p, be.toDb(c, row.values.at(i)));
            }
            const QString sql =
                QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, names.join(QLatin1Char(',')), markers.join(QLatin1Char(',')));
            const QVariant id = be.insertReturning(db, sql, binds, serial);
            if (!serial.isEmpty()) newSerials.insert(r, id);
        }
    }
}

void Table::commitPending(const QHash<int, QVariant>& newSerials) {
    Backend& be = conn_->backend();
    const int serialField = [&] {
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_.at(i).kind == ColumnKind::Serial) return i;
        return -1;
    }();
    for (int r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        if (row.status == RowStatus::Unchanged) continue;
        if (serialField >= 0 && newSerials.contains(r))
            row.values[serialField] = newSerials.value(r).toInt();
        // The row is now stored as written: the columns sent in the form they were sent in,
        // the others as they were read.
        if (row.status == RowStatus::Inserted) {
            for (int i = 0; i < columns_.size(); ++i)
                row.original[i] = be.toDb(columns_.at(i), row.values.at(i));
        } else {
            for (int i : changedColumns(row))
                row.original[i] = be.toDb(columns_.at(i), row.values.at(i));
        }
        row.status = RowStatus::Unchanged;
    }
    deleted_.clear();
    if (serialField >= 0 && !newSerials.isEmpty()) notifyReset();
}

void Table::applyUpdates() {
    applyUpdates(*conn_, {this});
}

void Table::applyUpdates(Connection& conn, const QList<Table*>& tables,
                         const QList<Table*>& verify) {
    for (Table* t : tables)
        if (t->editing()) t->post();
    sendPosted(conn, tables, verify);
}

void Table::verifyCurrent(Connection& conn) {
    if (!active() || cur_ < 0 || cur_ >= rows_.size()) return;
    const Row& row = rows_.at(cur_);
    // A new row has nothing to check; a changed one is identified by its own update.
    if (row.status == RowStatus::Inserted) return;
    if (row.status == RowStatus::Modified && !changedColumns(row).isEmpty()) return;
    Backend& be = conn.backend();
    QString key;
    for (const ColumnInfo& c : columns_)
        if (c.kind != ColumnKind::Serial && be.comparable(c)) {
            key = be.quoteName(c.name);
            break;
        }
    if (key.isEmpty()) return;
    // An update that changes nothing: affected only while the row holds the values read,
    // and it locks the row against other writers until the commit.
    QVariantMap binds;
    const QString sql = QStringLiteral("update %1 set %2 = %2 where %3")
                            .arg(be.tableRef(table_), key, whereForOriginal(row.original, binds));
    if (conn.exec(sql, binds).numRowsAffected() != 1) throw ConflictError(be.tableRef(table_));
}

void Table::sendPosted(Connection& conn, const QList<Table*>& tables, const QList<Table*>& verify) {
    const bool anything = std::any_of(tables.begin(), tables.end(), [](const Table* t) {
        return t->active() && t->updatesPending();
    });
    if (!anything) return;
    QList<QHash<int, QVariant>> serials;
    // Nothing of the apply leaves the transaction and the tables change only after the
    // commit, so a transaction the engine rolled back to let another through (PostgreSQL's
    // serialization failure or deadlock victim) can simply run again, a few times.
    for (int attempt = 1;; ++attempt) {
        serials.clear();
        try {
            conn.begin();
            try {
                for (Table* v : verify) v->verifyCurrent(conn);
                for (Table* t : tables) {
                    serials.append(QHash<int, QVariant>());
                    if (t->active()) t->writePending(conn, serials.last());
                }
                conn.commit();
            } catch (...) {
                conn.rollback();
                throw;
            }
            break;
        } catch (const RetryableError& e) {
            if (attempt >= applyAttempts) throw BusyError(e.detail());
        }
    }
    for (int i = 0; i < tables.size(); ++i)
        if (tables.at(i)->active()) tables.at(i)->commitPending(serials.at(i));
    for (Table* t : tables) t->followMaster();
}

void Table::cancelUpdates() {
    if (!active()) return;
    if (detailsPending()) throw PendingChangesError(name_);
    if (editing()) cancel();
    deleted_.clear();
    for (Row& r : rows_) r.status = RowStatus::Unchanged;
    refresh();
}

void Table::cancelUpdates(const QList<Table*>& tables) {
    // Details first: a master is read again only once nothing below it is pending.
    QList<Table*> order = tables;
    auto depth = [](const Table* t) {
        int d = 0;
        for (const Dataset* m = t->master_; m; ++d) {
            const auto* mt = qobject_cast<const Table*>(m);
            m = mt ? mt->master_.data() : nullptr;
        }
        return d;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const Table* a, const Table* b) { return depth(a) > depth(b); });
    for (Table* t : order) t->cancelUpdates();
    for (Table* t : order) t->followMaster();
}

void StoredProc::execProc() {
    outputs_ = conn_->backend().callProcedure(*conn_, name_, inputs_);
}

}  // namespace corvane::db
