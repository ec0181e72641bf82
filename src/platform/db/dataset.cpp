/*
 * Field is a handle made of a dataset pointer and a column index that reads and writes the
 * dataset's current record. Dataset holds the columns, the rows read by a subclass's readRows, a
 * current row and the Inactive/Browse/Edit/Insert state; edits go into rows_ and post hands them
 * to the subclass's storePost. Column names are found through an open-addressing table that
 * indexColumns builds each time adoptColumns takes a new list. Moves, closes and re-reads are
 * checked against unapplied changes in linked details first, and moving posts any open edit. While
 * disableControls is in force, display signals are held back and enableControls sends at most one
 * reset or scroll.
 */
#include "platform/db/dataset.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/gbk.h"

namespace corvane::db {

// ---- Field ----

const ColumnInfo& Field::info() const {
    return ds_->columns_.at(index_);
}

QVariant Field::value() const {
    // With no current record (empty or closed, cur_ at -1) the value is invalid.
    if (!ds_->hasRecord(ds_->cur_)) return {};
    return ds_->valueAt(ds_->cur_, index_);
}

bool Field::isNull() const {
    const QVariant v = value();
    // Both a null value and an invalid one count as no value.
    return v.isNull() || !v.isValid();
}

QString Field::asString() const {
    const QVariant v = value();
    // Doubles are written with up to 15 significant digits in 'g' form, so 1234.5 shows as
    // "1234.5".
    if (v.metaType().id() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QString Field::text() const {
    return gbk::rtrim(asString());
}
double Field::asFloat() const {
    return value().toDouble();
}
int Field::asInteger() const {
    return value().toInt();
}
QByteArray Field::asBytes() const {
    return value().toByteArray();
}

QDateTime Field::asDateTime() const {
    return wallTime(value());
}

void Field::setValue(const QVariant& v) const {
    ds_->setFieldValue(index_, v);
}
void Field::clear() const {
    ds_->setFieldValue(index_, QVariant());
}

// ---- Dataset ----

Dataset::Dataset(Connection* conn, const QString& name, QObject* parent)
    : QObject(parent), conn_(conn), name_(name) {
    setObjectName(name);
    // Registering lets the connection close this dataset when it closes.
    if (conn_) conn_->attach(this);
}

Dataset::~Dataset() {
    // Without this the connection would keep a pointer to a destroyed dataset.
    if (conn_) conn_->detach(this);
}

namespace {
// Column names are ASCII; other characters hash as they are and compare exactly.
template <typename Name>
size_t foldedHash(Name name) {
    // FNV-1a over UTF-16 units, with only A to Z folded to lower case so that names differing only
    // in ASCII case hash alike.
    size_t h = 2166136261u;
    for (auto c : name) {
        char16_t u;
        // A QLatin1String yields chars: going through unsigned char keeps bytes above 127 from
        // turning negative.
        if constexpr (std::is_same_v<Name, QLatin1String>)
            u = static_cast<unsigned char>(c);
        else
            u = c.unicode();
        if (u >= 'A' && u <= 'Z') u = char16_t(u + ('a' - 'A'));
        h = (h ^ u) * 16777619u;
    }
    return h;
}
}  // namespace

void Dataset::setFieldKinds(const QHash<QString, ColumnKind>& kinds) {
    // Keys are lower-cased because adoptColumns looks them up by each column's lower-cased name.
    fieldKinds_.clear();
    for (auto it = kinds.begin(); it != kinds.end(); ++it)
        fieldKinds_.insert(it.key().toLower(), it.value());
}

void Dataset::adoptColumns(const QList<ColumnInfo>& cols) {
    // A table reads the same shared list at every move: its look-up table stays good.
    if (cols.size() == columns_.size() && cols.constData() == columns_.constData()) return;
    columns_ = cols;
    if (!fieldKinds_.isEmpty())
        for (ColumnInfo& c : columns_) c.kind = fieldKinds_.value(c.name.toLower(), c.kind);
    indexColumns();
}

void Dataset::indexColumns() {
    // Callers compare this version to learn that an index they found by name must be looked up
    // again.
    ++columnsVersion_;
    // The size is a power of two, at least 8 and at least twice the column count, so the table is
    // at most half full and size - 1 serves as a mask. For 10 columns: 8, 16, then 32.
    int size = 8;
    while (size < columns_.size() * 2) size *= 2;
    nameSlots_.fill(0, size);
    for (int i = 0; i < columns_.size(); ++i) {
        size_t slot = foldedHash(QStringView(columns_.at(i).name)) & size_t(size - 1);
        while (nameSlots_.at(slot) != 0) slot = (slot + 1) & size_t(size - 1);
        // Stored as index + 1 so that 0 marks a free slot.
        nameSlots_[slot] = i + 1;
    }
}

int Dataset::fieldIndex(const QString& name) const {
    // No columns adopted yet: there is no table to probe.
    if (nameSlots_.isEmpty()) return -1;
    const size_t mask = size_t(nameSlots_.size() - 1);
    // The probe ends at the first free slot, which always exists, so an absent name returns -1.
    for (size_t slot = foldedHash(QStringView(name)) & mask;; slot = (slot + 1) & mask) {
        const int i = nameSlots_.at(slot) - 1;
        if (i < 0) return -1;
        const QString& have = columns_.at(i).name;
        // The exact comparison comes first as the cheap path for a name written as stored.
        if (have == name || have.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
}

int Dataset::fieldIndex(QLatin1String name) const {
    if (nameSlots_.isEmpty()) return -1;
    const size_t mask = size_t(nameSlots_.size() - 1);
    for (size_t slot = foldedHash(name) & mask;; slot = (slot + 1) & mask) {
        const int i = nameSlots_.at(slot) - 1;
        if (i < 0) return -1;
        if (QLatin1String(name).compare(columns_.at(i).name, Qt::CaseInsensitive) == 0) return i;
    }
}

Field Dataset::field(const QString& name) {
    const int i = fieldIndex(name);
    // Unlike value(), field() throws for an unknown name.
    if (i < 0) throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name_, name));
    return Field(this, i);
}

QVariant Dataset::value(const QString& name) const {
    const int i = fieldIndex(name);
    // An unknown name or no current record gives an invalid value instead of an error.
    if (i < 0 || !hasRecord(cur_)) return {};
    return valueAt(cur_, i);
}

void Dataset::setValue(const QString& name, const QVariant& v) {
    field(name).setValue(v);
}

QVariant Dataset::rowValue(int row, int f) const {
    // Out-of-range field or row indexes give an invalid value, so a grid may ask freely.
    if (f < 0 || f >= columns_.size() || !hasRecord(row)) return {};
    return valueAt(row, f);
}

namespace {
// A value for a float column: a number that is finite (no "nan" or "inf" from any path),
// text that reads as one, or no value for blank text. Anything else is refused with the
// message the data-aware controls give for a non-number.
QVariant finiteNumber(const QVariant& v) {
    bool ok = true;
    double d = 0;
    QString shown;
    // Text is trimmed first: " 2.5 " gives 2.5, blank text gives no value, and "abc" throws.
    if (v.metaType().id() == QMetaType::QString) {
        shown = v.toString().trimmed();
        if (shown.isEmpty()) return {};
        d = shown.toDouble(&ok);
    } else {
        d = v.toDouble(&ok);
        // The shown text is what the message quotes, so a NaN double is refused as "'nan' is not a
        // valid ...".
        shown = ok ? QString::number(d) : v.toString();
    }
    if (!ok || !std::isfinite(d))
        throw DbError(QStringLiteral("'%1' is not a valid floating point value").arg(shown));
    return d;
}
}  // namespace

void Dataset::setFieldValue(int index, const QVariant& v) {
    if (!editing())
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(name_));
    const ColumnInfo& col = columns_.at(index);
    QVariant value = v;
    // Text and memo columns store text only; a null or empty value becomes no value.
    if (col.isText() || col.kind == ColumnKind::Memo) {
        QString s = v.isNull() ? QString() : v.toString();
        // Text fields hold no empty strings: an empty text is no value at all.
        if (s.isEmpty()) {
            value = QVariant();
        } else {
            // Text longer than the column's width is cut by gbk::truncate before it is stored.
            if (col.isText() && col.width > 0) s = gbk::truncate(s, col.width);
            value = s;
        }
    } else if (v.isValid() && !v.isNull()) {
        switch (col.kind) {
            case ColumnKind::Int:
            case ColumnKind::Serial:
                value = v.toInt();
                break;
            case ColumnKind::Real:
            case ColumnKind::Money:
                value = finiteNumber(v);
                break;
            case ColumnKind::DateTime: {
                // Held as the wall time the caller's value shows, whatever its zone.
                const QDateTime wall = wallTime(v);
                // A value that gives no valid wall time is stored as no value.
                value = wall.isValid() ? QVariant(wall) : QVariant();
                break;
            }
            // Other kinds keep the caller's value as given.
            default:
                break;
        }
    } else {
        value = QVariant();
    }
    // The row is noted because the rule below may remove rows; the size check before restoring
    // depends on it.
    const int row = cur_;
    // The old value is kept so that a rule that throws can have it put back.
    QVariant before = std::exchange(rows_[row].values[index], value);
    emitOrDefer(index);
    if (!onFieldChange) return;
    try {
        // The rule runs after the value is stored, so it sees the new value through the field.
        onFieldChange(*this, Field(this, index));
    } catch (...) {
        // A value the field's rule refuses is not taken.
        if (row < rows_.size()) {
            rows_[row].values[index] = std::move(before);
            emitOrDefer(index);
        }
        throw;
    }
}

void Dataset::emitOrDefer(int index) {
    // While controls are disabled, a field change is folded into the single reset sent by
    // enableControls.
    if (displaySuspended_ > 0) {
        pendingReset_ = true;
        return;
    }
    emit fieldChanged(index);
}

void Dataset::open() {
    if (active()) return;
    if (!conn_) throw DbError(QStringLiteral("%1: no connection").arg(name_));
    fire(beforeOpen);
    QList<ColumnInfo> cols;
    QVector<Row> rows;
    // Reading into locals means a failing readRows leaves the dataset closed and untouched.
    readRows(cols, rows);
    adoptColumns(cols);
    rows_ = std::move(rows);
    state_ = Browse;
    cur_ = isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = isEmpty();
    notifyReset();
    emit stateChanged();
    fire(afterOpen);
    // afterScroll fires only when there is a row to be on.
    if (!isEmpty()) fire(afterScroll);
}

bool Dataset::detailsPending() const {
    // Recursion through linked details at any depth; destroyed or inactive details do not count.
    for (const QPointer<Dataset>& d : details_)
        if (d && d->active() && d->updatesPendingWithDetails()) return true;
    return false;
}

bool Dataset::updatesPendingWithDetails() const {
    return updatesPending() || detailsPending();
}

void Dataset::refuseMoveTo(int row) const {
    // Staying on the current row is never refused.
    if (row != cur_ && detailsPending()) throw PendingChangesError(name_);
}

void Dataset::refuseReread() const {
    if (updatesPendingWithDetails()) throw PendingChangesError(name_);
}

void Dataset::close() {
    if (!active()) return;
    // close() refuses when changes are pending, while closeDropping() (the connection's path)
    // discards them.
    refuseReread();
    closeDropping();
}

void Dataset::closeDropping() {
    if (!active()) return;
    fire(beforeClose);
    // A record still being edited is dropped with the dataset.
    state_ = Inactive;
    rows_.clear();
    // Lets a subclass that keeps rows in a packed form of its own drop them.
    dropHeldRows();
    saved_ = Row();
    cur_ = -1;
    bof_ = eof_ = true;
    resetPending();
    notifyReset();
    emit stateChanged();
    fire(afterClose);
}

void Dataset::refresh() {
    if (!active()) return;
    refuseReread();
    // A re-read never saves: the caller decides about an edit first (the save-or-discard
    // guard), and one still open here would be posted behind the user's back.
    if (editing())
        throw std::logic_error(name_.toStdString() + ": read again while a record is edited");
    const int keep = cur_;
    QList<ColumnInfo> cols;
    QVector<Row> rows;
    readRows(cols, rows);
    adoptColumns(cols);
    rows_ = std::move(rows);
    resetPending();
    // Keeps the row number where it still exists: kept 5 with 3 rows now gives 2, kept -1 gives 0,
    // and no rows gives -1.
    cur_ = isEmpty() ? -1 : keep <= 0 ? 0 : hasRecord(keep) ? keep : recordCount() - 1;
    bof_ = cur_ <= 0;
    eof_ = isEmpty();
    notifyReset();
    if (!isEmpty()) fire(afterScroll);
}

void Dataset::checkBrowseMode() {
    // Moving posts an open edit first; if the post throws, the move does not happen.
    if (editing()) post();
}

void Dataset::requireActive() const {
    if (!active())
        throw DbError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name_));
}

void Dataset::setCurrent(int row, bool scrollEvents) {
    if (scrollEvents) fire(beforeScroll);
    cur_ = row;
    if (scrollEvents) {
        notifyScroll();
        fire(afterScroll);
    } else {
        notifyScroll();
    }
}

void Dataset::first() {
    requireActive();
    // The refusal comes before checkBrowseMode, so a refused move posts nothing.
    if (!isEmpty()) refuseMoveTo(0);
    checkBrowseMode();
    bof_ = true;
    eof_ = isEmpty();
    if (isEmpty()) return;
    setCurrent(0);
}

void Dataset::last() {
    requireActive();
    if (!isEmpty()) refuseMoveTo(recordCount() - 1);
    checkBrowseMode();
    eof_ = true;
    bof_ = isEmpty();
    if (isEmpty()) return;
    setCurrent(recordCount() - 1);
}

void Dataset::next() {
    moveBy(1);
}
void Dataset::prior() {
    moveBy(-1);
}

void Dataset::moveBy(int distance) {
    requireActive();
    // The count only for a move that runs past the end.
    auto targetRow = [&] {
        const int wanted = cur_ + distance;
        return wanted <= 0 ? 0 : hasRecord(wanted) ? wanted : recordCount() - 1;
    };
    if (!isEmpty()) refuseMoveTo(targetRow());
    checkBrowseMode();
    if (isEmpty()) {
        bof_ = eof_ = true;
        return;
    }
    const int target = targetRow();
    // bof only when the move ran before the first row; eof only when it was cut short at the last.
    // With 5 rows, current 3 and distance 2, the target is 4 and eof is set.
    bof_ = distance < 0 && cur_ + distance < 0;
    eof_ = distance > 0 && cur_ + distance != target;
    // A move that stays put fires no events but still updates the flags.
    if (target == cur_) return;
    if (target > 0) bof_ = false;
    setCurrent(target);
}

void Dataset::moveTo(int row) {
    requireActive();
    // Moving to the current row or to a row that does not exist is ignored, and the flags stay as
    // they were.
    if (row == cur_ || !hasRecord(row)) return;
    refuseMoveTo(row);
    checkBrowseMode();
    bof_ = eof_ = false;
    setCurrent(row);
}

namespace {
bool sameValue(const ColumnInfo& col, const QVariant& a, const QVariant& b, bool caseInsensitive) {
    // Null and invalid count as equal to each other and differ from any value.
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    if (an || bn) return an && bn;
    // Number columns compare as doubles; text compares without trailing blanks, so "AB  " matches
    // "AB".
    if (col.isNumber()) return a.toDouble() == b.toDouble();
    return gbk::rtrim(a.toString())
               .compare(gbk::rtrim(b.toString()),
                        caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}
}  // namespace

bool Dataset::locate(const QString& fieldName, const QVariant& value, bool caseInsensitive) {
    requireActive();
    checkBrowseMode();
    const int f = fieldIndex(fieldName);
    if (f < 0) throw DbError(QStringLiteral("%1: Field '%2' not found").arg(name_, fieldName));
    // A linear search through valueAt, so packed rows are searched too; the first match wins.
    for (int r = 0; r < recordCount(); ++r) {
        if (sameValue(columns_.at(f), valueAt(r, f), value, caseInsensitive)) {
            // The pending-changes check applies only once a match is found.
            refuseMoveTo(r);
            bof_ = eof_ = false;
            if (r != cur_) setCurrent(r);
            return true;
        }
    }
    return false;
}

void Dataset::checkWritable() const {
    requireActive();
    if (readOnly_) throw ReadOnlyDatasetError(name_);
}

void Dataset::edit() {
    if (editing()) return;
    checkWritable();
    // Editing an empty dataset starts an insert instead.
    if (rows_.isEmpty()) {
        insert();
        return;
    }
    fire(beforeEdit);
    // A copy of the record is kept so that cancel can restore it.
    saved_ = rows_.at(cur_);
    state_ = Edit;
    emit stateChanged();
    fire(afterEdit);
}

void Dataset::insert() {
    // insert places the new row before the current one (at 0 when empty); append passes -1 for the
    // end.
    startInsert(cur_ < 0 ? 0 : cur_);
}
void Dataset::append() {
    startInsert(-1);
}

void Dataset::startInsert(int at) {
    checkWritable();
    // The rules ask before anything in progress is posted (a new contract asks whether to
    // save the one being edited, and the save applies what its lines hold).
    fire(beforeInsert);
    checkBrowseMode();
    // A new record is another current row: details would be read again for it.
    if (detailsPending()) throw PendingChangesError(name_);
    fire(beforeScroll);
    Row row;
    // Both vectors are sized to the columns, with every value invalid until initNewRecord or the
    // rules fill them.
    row.values.resize(columns_.size());
    row.original.resize(columns_.size());
    row.status = RowStatus::Inserted;
    initNewRecord(row);
    const int pos = at < 0 ? rows_.size() : at;
    rows_.insert(pos, row);
    cur_ = pos;
    bof_ = eof_ = false;
    state_ = Insert;
    // Rules fill the new record with the display still quiet, then everything is shown once.
    disableControls();
    try {
        fire(onNewRecord);
    } catch (...) {
        // If onNewRecord throws, the new row is removed, the state returns to Browse, the display
        // is reset and the error goes on to the caller.
        rows_.remove(pos);
        cur_ = rows_.isEmpty() ? -1 : qMin(pos, int(rows_.size()) - 1);
        state_ = Browse;
        pendingReset_ = false;
        enableControls();
        notifyReset();
        throw;
    }
    // Forces one reset when the outermost suspension ends, covering everything the rules filled
    // in.
    pendingReset_ = true;
    enableControls();
    emit stateChanged();
    fire(afterInsert);
    fire(afterScroll);
}

void Dataset::post() {
    if (!editing()) return;
    // The rules of a post may walk a detail's rows (the totals do) and come back: its
    // controls show the row it ends on, once, not every row on the way.
    const QList<QPointer<Dataset>> details = details_;
    for (const QPointer<Dataset>& d : details)
        if (d) d->disableControls();
    // Every disableControls gets its enableControls, even when the post throws.
    auto resume = [&] {
        for (const QPointer<Dataset>& d : details)
            if (d) d->enableControls();
    };
    try {
        postSelf();
    } catch (...) {
        resume();
        throw;
    }
    resume();
}

void Dataset::postSelf() {
    fire(beforePost);
    if (!editing()) return;  // a rule may have posted or cancelled
    Row& row = rows_[cur_];
    // A missing required value throws here and leaves the record in Edit or Insert.
    checkRequired(row);
    const bool inserted = state_ == Insert;
    // If the subclass's store throws, the state stays Edit or Insert so that the user can correct
    // and post again.
    storePost(row, inserted);
    state_ = Browse;
    saved_ = Row();
    emit stateChanged();
    fire(afterPost);
}

void Dataset::cancel() {
    if (!editing()) return;
    fire(beforeCancel);
    // Cancelling an insert removes the new row; cancelling an edit restores the copy taken by
    // edit().
    if (state_ == Insert) {
        rows_.remove(cur_);
        cur_ = rows_.isEmpty() ? -1 : qMin(cur_, int(rows_.size()) - 1);
        eof_ = rows_.isEmpty();
    } else {
        rows_[cur_] = saved_;
    }
    saved_ = Row();
    state_ = Browse;
    notifyReset();
    emit stateChanged();
    fire(afterCancel);
}

void Dataset::remove() {
    checkWritable();
    // Removing a record that was never posted only cancels it.
    if (state_ == Insert) {
        cancel();
        return;
    }
    if (rows_.isEmpty())
        throw DbError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(name_));
    // The edit is cancelled first, so the deletion starts from the record as it was before
    // editing.
    if (state_ == Edit) cancel();
    fire(beforeDelete);
    fire(beforeScroll);
    // storeDelete is called while the row is still in rows_.
    storeDelete(cur_);
    rows_.remove(cur_);
    cur_ = rows_.isEmpty() ? -1 : qMin(cur_, int(rows_.size()) - 1);
    bof_ = cur_ <= 0;
    eof_ = rows_.isEmpty();
    notifyReset();
    fire(afterDelete);
    fire(afterScroll);
}

void Dataset::storePost(Row& row, bool inserted) {
    // Inserted rows stay Inserted and Modified rows stay Modified; only an Unchanged row is marked
    // Modified.
    if (!inserted && row.status == RowStatus::Unchanged) row.status = RowStatus::Modified;
}

void Dataset::storeDelete(int) {}

void Dataset::checkRequired(const Row& row) const {
    for (int i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_.at(i);
        // Serial columns are exempt from the required check.
        if (!c.required || c.kind == ColumnKind::Serial) continue;
        const QVariant& v = row.values.at(i);
        if (v.isNull() || !v.isValid())
            throw DbError(QStringLiteral("Field '%1' must have a value").arg(c.name));
    }
}

void Dataset::enableControls() {
    // An enable with no matching disable is ignored.
    if (displaySuspended_ == 0) return;
    // Only the outermost enable sends anything.
    if (--displaySuspended_ > 0) return;
    if (pendingReset_) {
        // A reset also stands for any pending scroll.
        pendingReset_ = pendingScroll_ = false;
        emit dataReset();
        emit currentChanged();
    } else if (pendingScroll_) {
        pendingScroll_ = false;
        // A walk that came back to the row it started on sends nothing.
        if (cur_ != rowAtSuspend_) emit currentChanged();
    }
}

void Dataset::notifyReset() {
    if (displaySuspended_ > 0) {
        pendingReset_ = true;
        return;
    }
    emit dataReset();
    emit currentChanged();
}

void Dataset::notifyScroll() {
    if (displaySuspended_ > 0) {
        pendingScroll_ = true;
        return;
    }
    emit currentChanged();
}

}  // namespace corvane::db
