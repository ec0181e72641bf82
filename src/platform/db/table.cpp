#include "platform/db/table.h"

#include <QSqlQuery>
#include <algorithm>
#include <stdexcept>

#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"

namespace corvane::db {

Table::Table(Connection* conn, const QString& name, QObject* parent)
    : Dataset(conn, name, parent) {}

Table::~Table() {
    if (master_) master_->details_.removeAll(this);
}

void Table::forgetStatements() {
    selects_.clear();
    stmtsReady_ = false;
    updateTexts_.clear();
}

void Table::setIndexFieldNames(const QString& names) {
    forgetStatements();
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
    forgetStatements();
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
    try {
        refresh();
    } catch (const ConnectionLostError&) {
        // The master moved with the server gone (a new contract abandoned without it): no
        // rows rather than another master row's, read again at the first chance.
        rows_.clear();
        cur_ = -1;
        bof_ = eof_ = true;
        masterKey_ = key;
        behindMaster_ = true;
        notifyReset();
    }
}

void Table::readIfBehindMaster() {
    if (behindMaster_ && active() && !editing() && !updatesPendingWithDetails()) refresh();
}

void Table::followMaster() {
    if (!active() || !master_ || editing() || updatesPendingWithDetails()) return;
    const QVariantList key = currentMasterKey();
    if (key == masterKey_ && !behindMaster_) return;
    // Lines entered under a new header already carry its key: they are the rows to show.
    bool carried = !key.isEmpty();
    for (int i = 0; carried && i < detailFields_.size(); ++i) {
        const int f = fieldIndex(detailFields_.at(i));
        const QString k = gbk::rtrim(key.value(i).toString());
        for (int r = 0; carried && r < rows_.size(); ++r)
            carried = f >= 0 && gbk::rtrim(rows_.at(r).values.at(f).toString()) == k;
    }
    if (carried && !rows_.isEmpty())
        masterKey_ = key;
    else
        refresh();
}

int Table::columnIndex(const QList<ColumnInfo>& columns, const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name_, name));
}

const Table::Select& Table::selectFor(Backend& be, const QList<ColumnInfo>& columns,
                                      int rangeFields, bool detail) {
    const int shape = rangeFields * 2 + (detail ? 1 : 0);
    auto it = selects_.find(shape);
    if (it != selects_.end()) return *it;
    Select s;
    QStringList select, where, order;
    for (const ColumnInfo& c : columns) select.append(be.selectColumn(c));
    for (int i = 0; i < rangeFields; ++i) {
        const int c = columnIndex(columns, index_.at(i));
        const QString from = QStringLiteral("rs%1").arg(i), to = QStringLiteral("re%1").arg(i);
        where.append(QStringLiteral("%1 >= :%2 and %1 <= :%3")
                         .arg(be.quoteName(columns.at(c).name), from, to));
        s.rangeCols.append(c);
        s.rangeFrom.append(from);
        s.rangeTo.append(to);
    }
    if (detail) {
        for (int i = 0; i < detailFields_.size(); ++i) {
            const int c = columnIndex(columns, detailFields_.at(i));
            const QString m = QStringLiteral("mk%1").arg(i);
            where.append(QStringLiteral("%1 = :%2").arg(be.quoteName(columns.at(c).name), m));
            s.detailCols.append(c);
            s.detailNames.append(m);
        }
    }
    for (const QString& f : index_)
        order.append(be.quoteName(columns.at(columnIndex(columns, f)).name));
    s.sql =
        QStringLiteral("select %1 from %2").arg(select.join(QLatin1Char(',')), be.tableRef(table_));
    s.count = QStringLiteral("select count(*) from %1").arg(be.tableRef(table_));
    if (!where.isEmpty()) {
        const QString w = QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
        s.sql += w;
        s.count += w;
    }
    if (!order.isEmpty()) s.sql += QStringLiteral(" order by ") + order.join(QLatin1Char(','));
    return *selects_.insert(shape, s);
}

QVariantMap Table::readBinds(Backend& be, const QList<ColumnInfo>& columns, const Select& s) const {
    QVariantMap binds;
    for (int i = 0; i < s.rangeCols.size(); ++i) {
        const ColumnInfo& c = columns.at(s.rangeCols.at(i));
        binds.insert(s.rangeFrom.at(i), be.toDb(c, readStart_.at(i)));
        binds.insert(s.rangeTo.at(i), be.toDb(c, readEnd_.value(i, readStart_.at(i))));
    }
    for (int i = 0; i < s.detailCols.size(); ++i)
        binds.insert(s.detailNames.at(i),
                     be.toDb(columns.at(s.detailCols.at(i)), masterKey_.value(i)));
    return binds;
}

void Table::verifyRowsAsRead(Connection& conn) {
    if (!active()) return;
    if (updatesPending())
        throw std::logic_error(name_.toStdString() + ": rows checked with changes pending");
    if (master_ && masterKey_.isEmpty()) return;  // nothing was read
    Backend& be = conn.backend();
    const Statements& st = statements(be);
    if (st.verify.isEmpty()) return;
    // Each row still stored with every value as read (and held against other writers until
    // the commit), and no other row in what was read: none added.
    const auto verify = conn.prepared(st.verify);
    for (Row& row : rows_) {
        settleOriginal(row);
        bindOriginal(*verify, 0, row.original);
        conn.execPrepared(*verify);
        if (verify->rowsAffected() != 1) throw ConflictError(st.table);
    }
    const int rangeFields = int(std::min(readStart_.size(), index_.size()));
    const Select& s = selectFor(be, columns_, rangeFields, master_ != nullptr);
    if (conn.selectValue(s.count, readBinds(be, columns_, s)).toInt() != rows_.size())
        throw ConflictError(st.table);
}

void Table::readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) {
    if (table_.isEmpty()) throw DbError(QStringLiteral("%1: no table name").arg(name_));
    Backend& be = conn_->backend();
    columns = conn_->columns(table_);
    // Statements are made once per opening of the connection (its columns may differ the
    // next time): a move to another contract only binds new values.
    if (selectGeneration_ != conn_->generation()) {
        forgetStatements();
        selectGeneration_ = conn_->generation();
    }
    readStart_ = rangeStart_;
    readEnd_ = rangeEnd_;
    masterKey_ = currentMasterKey();
    behindMaster_ = false;
    if (master_ && masterKey_.isEmpty()) return;  // no master row: no detail rows
    const int rangeFields = int(std::min(rangeStart_.size(), index_.size()));
    const Select& s = selectFor(be, columns, rangeFields, master_ != nullptr);
    conn_->selectClientRows(s.sql, readBinds(be, columns, s), columns,
                            [&](QVector<QVariant>& values, QVector<QVariant>* asRead) {
                                Row r;
                                r.values = std::move(values);
                                r.original = asRead ? std::move(*asRead) : r.values;
                                rows.append(std::move(r));
                            });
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
    if (!cached_) {
        sendPosted(*conn_, {this});
        return;
    }
    placeInIndexOrder();
}

namespace {

// Index order of two values of one column: nulls first, numbers by value, text without its
// trailing blanks.
int compareIndexValue(const ColumnInfo& col, const QVariant& a, const QVariant& b) {
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (col.isNumber()) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return gbk::rtrim(a.toString()).compare(gbk::rtrim(b.toString()));
}

}  // namespace

QList<int> Table::indexFieldIndexes() const {
    QList<int> fields;
    for (const QString& name : index_) {
        const int f = fieldIndex(name);
        if (f >= 0) fields.append(f);
    }
    return fields;
}

bool Table::inIndexOrder(const Row& x, const Row& y, const QList<int>& fields) const {
    for (int f : fields) {
        const int c = compareIndexValue(columns_.at(f), x.values.at(f), y.values.at(f));
        if (c != 0) return c < 0;
    }
    return false;
}

void Table::placeInIndexOrder() {
    // A posted row takes its place in the index order at once, as the rows read from the
    // server have it (a line added before the last one shows after it by its number).
    if (index_.isEmpty() || cur_ < 0 || rows_.size() < 2) return;
    const QList<int> fields = indexFieldIndexes();
    auto less = [&](const Row& x, const Row& y) { return inIndexOrder(x, y, fields); };
    const Row& posted = rows_.at(cur_);
    const bool afterPrevious = cur_ == 0 || !less(posted, rows_.at(cur_ - 1));
    const bool beforeNext = cur_ == rows_.size() - 1 || !less(rows_.at(cur_ + 1), posted);
    if (afterPrevious && beforeNext) return;
    Row moving = rows_.takeAt(cur_);
    int pos = 0;
    while (pos < rows_.size() && !less(moving, rows_.at(pos))) ++pos;
    rows_.insert(pos, std::move(moving));
    cur_ = pos;
    bof_ = eof_ = false;
    notifyReset();
}

void Table::storeDelete(int r) {
    if (rows_.at(r).status == RowStatus::Inserted) return;
    settleOriginal(rows_[r]);
    deleted_.append(rows_.at(r).original);
    if (cached_) return;
    try {
        sendPosted(*conn_, {this});
    } catch (...) {
        deleted_.removeLast();
        throw;
    }
}

const Table::Statements& Table::statements(Backend& be) {
    if (stmtsReady_) return stmts_;
    Statements st;
    const QString table = be.tableRef(table_);
    QStringList where, names, markers;
    for (int i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_.at(i);
        const QString name = be.quoteName(c.name);
        if (be.comparable(c)) {
            // A column that cannot hold null is compared plainly, which lets the server find
            // the row by its index (the contract number) instead of reading the whole table.
            const QString test = c.required ? name + QStringLiteral(" = ?")
                                            : be.nullSafeEquals(name, QStringLiteral("?"));
            where.append(test);
            // Each marker of the test takes the value read (an engine may need it twice).
            for (int m = int(test.count(QLatin1Char('?'))); m > 0; --m) st.whereBinds.append(i);
            if (st.verifyKey.isEmpty() && c.kind != ColumnKind::Serial) st.verifyKey = name;
        }
        if (c.kind == ColumnKind::Serial) {
            st.serial = c.name;
            continue;
        }
        names.append(name);
        markers.append(QStringLiteral("?"));
        st.insertCols.append(i);
    }
    st.table = table;
    st.where = where.join(QStringLiteral(" and "));
    st.insert =
        be.insertText(QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(table, names.join(QLatin1Char(',')), markers.join(QLatin1Char(','))),
                      st.serial);
    st.remove = QStringLiteral("delete from %1 where %2").arg(table, st.where);
    // An update that changes nothing: affected only while the row holds the values read,
    // and it locks the row against other writers until the commit.
    if (!st.verifyKey.isEmpty())
        st.verify =
            QStringLiteral("update %1 set %2 = %2 where %3").arg(table, st.verifyKey, st.where);
    stmts_ = st;
    stmtsReady_ = true;
    return stmts_;
}

const QString& Table::updateText(Backend& be, const QList<int>& changed) {
    auto it = updateTexts_.find(changed);
    if (it != updateTexts_.end()) return *it;
    const Statements& st = statements(be);
    QStringList sets;
    for (int i : changed) sets.append(be.quoteName(columns_.at(i).name) + QStringLiteral(" = ?"));
    return *updateTexts_.insert(changed, QStringLiteral("update %1 set %2 where %3")
                                             .arg(st.table, sets.join(QLatin1Char(',')), st.where));
}

int Table::bindOriginal(Statement& q, int pos, const QVector<QVariant>& original) const {
    for (int i : stmts_.whereBinds) q.bind(pos++, original.at(i));
    return pos;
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

void Table::settleOriginal(Row& row) {
    if (!row.originalInClientForm) return;
    Backend& be = conn_->backend();
    for (int i = 0; i < columns_.size() && i < row.original.size(); ++i)
        row.original[i] = be.toDb(columns_.at(i), row.original.at(i));
    row.originalInClientForm = false;
}

QList<int> Table::changedColumns(Row& row) {
    settleOriginal(row);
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

void Table::writePending(Connection& conn, Written& written) {
    Backend& be = conn.backend();
    const Statements& st = statements(be);
    // Each statement is prepared once and run again for every row with new values.
    auto expectOne = [&](Statement& q) {
        if (q.rowsAffected() != 1) throw ConflictError(st.table);
    };
    if (!deleted_.isEmpty()) {
        const auto remove = conn.prepared(st.remove);
        Statement& q = *remove;
        for (const auto& original : deleted_) {
            bindOriginal(q, 0, original);
            conn.execPrepared(q);
            expectOne(q);
        }
    }
    std::shared_ptr<Statement> insert;
    const int serialField = st.serial.isEmpty() ? -1 : fieldIndex(st.serial);
    for (int r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        if (row.status == RowStatus::Modified) {
            const QList<int> changed = changedColumns(row);
            if (changed.isEmpty()) continue;  // nothing sent for a row left as read
            const auto update = conn.prepared(updateText(be, changed));
            Statement& q = *update;
            QVector<QVariant> stored = row.original;
            int pos = 0;
            for (int i : changed) {
                stored[i] = be.toDb(columns_.at(i), row.values.at(i));
                q.bind(pos++, stored.at(i));
            }
            bindOriginal(q, pos, row.original);
            conn.execPrepared(q);
            expectOne(q);
            written.append({r, std::move(stored), QVariant(), changed});
        } else if (row.status == RowStatus::Inserted) {
            if (!insert) insert = conn.prepared(st.insert);
            Statement& q = *insert;
            int pos = 0;
            for (int i : st.insertCols) be.bindStored(q, pos++, columns_.at(i), row.values.at(i));
            conn.execPrepared(q);
            written.append(
                {r, {}, serialField >= 0 ? q.insertedSerial() : QVariant(), st.insertCols});
        }
    }
}

void Table::commitPending(Written& written) {
    // The rows are now stored as written: an updated row with the values sent for the columns
    // sent and the values read for the others; a new row as its values are now (their stored
    // form made from them when needed), the serial value the server gave it included.
    const int serialField =
        stmtsReady_ && !stmts_.serial.isEmpty() ? fieldIndex(stmts_.serial) : -1;
    bool newSerials = false;
    for (Sent& sent : written) {
        Row& row = rows_[sent.row];
        // Fixed-width text just written as the server now holds it, blank-padded: a key taken
        // from a row just saved then reads its details as a key taken from a row read does.
        for (int i : sent.columns) {
            if (i < 0 || i >= columns_.size() || i >= row.values.size()) continue;
            const ColumnInfo& c = columns_.at(i);
            const QVariant& v = row.values.at(i);
            if (c.kind != ColumnKind::Text || c.width <= 0 || v.typeId() != QMetaType::QString ||
                v.isNull())
                continue;
            const QString s = v.toString();
            if (QString padded = gbk::padFixed(s, c.width); padded != s)
                row.values[i] = std::move(padded);
        }
        if (row.status == RowStatus::Inserted) {
            if (serialField >= 0) {
                row.values[serialField] = sent.serial.toInt();
                newSerials = true;
            }
            row.original = row.values;
            row.originalInClientForm = true;
        } else {
            row.original = std::move(sent.stored);
        }
        row.status = RowStatus::Unchanged;
    }
    for (Row& row : rows_) row.status = RowStatus::Unchanged;  // changed back as they were read
    deleted_.clear();
    if (newSerials) notifyReset();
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
    Row& row = rows_[cur_];
    // A new row has nothing to check; a changed one is identified by its own update.
    if (row.status == RowStatus::Inserted) return;
    if (row.status == RowStatus::Modified && !changedColumns(row).isEmpty()) return;
    const Statements& st = statements(conn.backend());
    if (st.verify.isEmpty()) return;
    settleOriginal(row);
    const auto verify = conn.prepared(st.verify);
    Statement& q = *verify;
    bindOriginal(q, 0, row.original);
    conn.execPrepared(q);
    if (q.rowsAffected() != 1) throw ConflictError(st.table);
}

void Table::sendPosted(Connection& conn, const QList<Table*>& tables, const QList<Table*>& verify) {
    const bool anything = std::any_of(tables.begin(), tables.end(), [](const Table* t) {
        return t->active() && t->updatesPending();
    });
    if (!anything) return;
    QList<Written> written;
    // Nothing of the apply leaves the transaction and the tables change only after the
    // commit, so a transaction the engine rolled back to let another through (PostgreSQL's
    // serialization failure or deadlock victim) can simply run again, a few times.
    // A connection lost on the way is not run again here: everything stays pending for the
    // user's next save. Should a commit whose answer was lost have landed, that save finds
    // the rows no longer as read (a conflict; the header carries the totals its lines
    // changed) or the number taken; only new lines that change no total could go in twice.
    runTransaction(conn, [&](TransactionScope& transaction) {
        written.clear();
        for (Table* v : verify) v->verifyCurrent(conn);
        for (Table* t : tables) {
            written.append(Written());
            if (t->active()) t->writePending(conn, written.last());
        }
        transaction.commit();
    });
    for (int i = 0; i < tables.size(); ++i)
        if (tables.at(i)->active()) tables.at(i)->commitPending(written[i]);
    for (Table* t : tables) t->followMaster();
}

void bindContractTables(Table& header, Table& lines) {
    header.setTableName(QStringLiteral("dbo.ordera"));
    header.setIndexFieldNames(QStringLiteral("orderno"));
    lines.setTableName(QStringLiteral("dbo.orderb"));
    lines.setIndexFieldNames(QStringLiteral("orderno;sequence"));
    lines.setMaster(&header, {QStringLiteral("orderno")}, {QStringLiteral("orderno")});
}

ContractTables::ContractTables(Connection& conn, const QString& orderno)
    : header(&conn, QStringLiteral("tbA")), lines(&conn, QStringLiteral("TbB")) {
    bindContractTables(header, lines);
    header.setRange({orderno}, {orderno});
    header.open();
    lines.open();
}

void Table::cancelUpdates() {
    if (!active()) return;
    if (detailsPending()) throw PendingChangesError(name_);
    if (editing()) cancel();
    // Dropped first without the server, so that a read that fails leaves nothing changed
    // showing as stored.
    restoreAsRead();
    if (!conn_->lost()) {
        try {
            refresh();
            return;
        } catch (const ConnectionLostError&) {
            // The rows as read stay until the server is back.
        }
    }
    if (!isEmpty()) fire(afterScroll);
}

void Table::takeValuesAsRead(Row& row) {
    row.values = row.original;
    if (row.originalInClientForm) return;
    Backend& be = conn_->backend();
    for (int i = 0; i < columns_.size() && i < row.values.size(); ++i) {
        const QVariant& v = row.original.at(i);
        if (!Backend::inClientForm(columns_.at(i), v)) row.values[i] = be.fromDb(columns_.at(i), v);
    }
}

void Table::restoreAsRead() {
    QVector<Row> rows;
    rows.reserve(rows_.size() + deleted_.size());
    for (Row& row : rows_) {
        if (row.status == RowStatus::Inserted) continue;
        if (row.status == RowStatus::Modified) takeValuesAsRead(row);
        row.status = RowStatus::Unchanged;
        rows.append(std::move(row));
    }
    for (QVector<QVariant>& original : deleted_) {
        Row row;
        row.original = std::move(original);
        takeValuesAsRead(row);
        rows.append(std::move(row));
    }
    if (!deleted_.isEmpty()) {
        const QList<int> fields = indexFieldIndexes();
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Row& x, const Row& y) { return inIndexOrder(x, y, fields); });
    }
    deleted_.clear();
    rows_ = std::move(rows);
    cur_ = rows_.isEmpty() ? -1 : qBound(0, cur_, int(rows_.size()) - 1);
    bof_ = cur_ <= 0;
    eof_ = rows_.isEmpty();
    notifyReset();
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
