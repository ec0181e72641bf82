#pragma once
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>

#include "platform/db/columns.h"

namespace corvane::db {

class Connection;
class Dataset;

// A handle on one field of a dataset's current record.
class Field {
  public:
    Field(Dataset* ds, int index) : ds_(ds), index_(index) {}
    const ColumnInfo& info() const;
    const QString& name() const { return info().name; }
    int index() const { return index_; }
    QVariant value() const;
    bool isNull() const;
    QString asString() const;  // as stored (fixed-width text keeps its blanks)
    QString text() const;      // without trailing blanks
    double asFloat() const;
    int asInteger() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    void setValue(const QVariant& v) const;
    void clear() const;

  private:
    Dataset* ds_;
    int index_;
};

// Rows read whole from the server, a current row, editing states, and the events the
// module's rules hang on. Subclasses say how rows are read and where posts go.
class Dataset : public QObject {
    Q_OBJECT
  public:
    enum State { Inactive, Browse, Edit, Insert };
    using Handler = std::function<void(Dataset&)>;

    Dataset(Connection* conn, const QString& name, QObject* parent = nullptr);
    ~Dataset() override;

    const QString& name() const { return name_; }
    Connection* connection() const { return conn_; }

    // Structure
    int fieldCount() const { return columns_.size(); }
    const QList<ColumnInfo>& columns() const { return columns_; }
    int fieldIndex(const QString& name) const;  // without regard to case; -1 when absent
    // The same for a name written in the code, without making a QString of it first.
    int fieldIndex(QLatin1String name) const;
    // Changes whenever the columns do: an index found by name stays good while it holds.
    quint64 columnsVersion() const { return columnsVersion_; }
    // Kinds the named result columns take whatever the engine reports for them, as a
    // statement's declared fields: a server reads a money column as a plain float, a
    // file database a date-time as text.
    void setFieldKinds(const QHash<QString, ColumnKind>& kinds);
    Field field(const QString& name);  // throws DbError when absent
    Field field(int index) { return Field(this, index); }
    QVariant value(const QString& name) const;
    void setValue(const QString& name, const QVariant& v);
    // Values of a row that is not current (for grids), by index.
    QVariant rowValue(int row, int field) const;

    // Opening and moving. Nothing that would drop changes posted but not yet applied goes
    // ahead: close and refresh refuse while this dataset or one of its details holds such
    // changes, and a move to another row refuses while a detail does (the detail would be
    // read again for the new row). The refusal is a PendingChangesError, before anything
    // moves.
    void open();
    void close();
    void refresh();  // read again, keeping the position on the same row where possible
    bool active() const { return state_ != Inactive; }
    State state() const { return state_; }
    bool editing() const { return state_ == Edit || state_ == Insert; }
    int recordCount() const { return rowsHeldElsewhere_ ? heldRowCount() : int(rows_.size()); }
    // Whether the dataset has row (0-based): a list that counts its rows only when asked
    // answers it from the rows it has read, without the count where it can.
    bool hasRecord(int row) const {
        return row >= 0 && (rowsHeldElsewhere_ ? heldRowExists(row) : row < int(rows_.size()));
    }
    // The rows known to be there without counting them, and whether that is all of them.
    int knownRecordCount() const {
        return rowsHeldElsewhere_ ? heldRowsKnown() : int(rows_.size());
    }
    bool recordCountKnown() const { return !rowsHeldElsewhere_ || heldRowsCounted(); }
    int recNo() const { return cur_; }  // 0-based, -1 when empty
    bool isEmpty() const { return !hasRecord(0); }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void first();
    void prior();
    void next();
    void last();
    void moveBy(int distance);
    void moveTo(int row);
    bool locate(const QString& field, const QVariant& value, bool caseInsensitive = false);

    // Editing
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void remove();
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool ro) { readOnly_ = ro; }

    // Changes posted but not yet applied (cached updates of a table); a plain dataset has none.
    virtual bool updatesPending() const { return false; }
    // The same for this dataset together with every detail linked to it, at any depth: what
    // a save-or-discard guard asks before the user leaves a contract.
    bool updatesPendingWithDetails() const;

    // Suspending the display while a rule walks the rows.
    void disableControls() {
        if (displaySuspended_++ == 0) rowAtSuspend_ = cur_;
    }
    void enableControls();
    bool controlsDisabled() const { return displaySuspended_ > 0; }

    // Rules
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, onNewRecord;
    Handler beforeEdit, afterEdit, beforePost, afterPost;
    Handler beforeCancel, afterCancel, beforeDelete, afterDelete;
    Handler beforeScroll, afterScroll;
    std::function<void(Dataset&, const Field&)> onFieldChange;

  signals:
    void dataReset();              // opened, closed or read again: every row may differ
    void currentChanged();         // another row is current
    void fieldChanged(int field);  // a value of the current record changed
    void stateChanged();

  protected:
    enum class RowStatus { Unchanged, Modified, Inserted };
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;  // as read, in the engine's own form
        RowStatus status = RowStatus::Unchanged;
        // original still holds the client's values of a row this client inserted: its
        // stored form is made from them only when something needs it (Table).
        bool originalInClientForm = false;
    };

    // Reads columns_ and rows_ (values already in client form, original as read).
    virtual void readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) = 0;
    // Stores a posted record. The default keeps it in memory.
    virtual void storePost(Row& row, bool inserted);
    // Stores a deletion of row index r (still in rows_ when called).
    virtual void storeDelete(int r);
    // Values a new record starts with (master link fields, for example).
    virtual void initNewRecord(Row&) {}
    virtual void checkRequired(const Row& row) const;
    // Drops whatever a subclass keeps of unapplied changes (on close and re-read).
    virtual void resetPending() {}
    // A read-only dataset may keep its rows in a packed form of its own instead of rows_
    // (a long list of texts): it sets rowsHeldElsewhere_ and answers these three, and the
    // next three where it counts its rows only when asked.
    virtual int heldRowCount() const { return 0; }
    virtual bool heldRowExists(int row) const { return row < heldRowCount(); }
    virtual int heldRowsKnown() const { return heldRowCount(); }
    virtual bool heldRowsCounted() const { return true; }
    virtual QVariant heldValue(int row, int field) const {
        Q_UNUSED(row);
        Q_UNUSED(field);
        return {};
    }
    virtual void dropHeldRows() {}
    QVariant valueAt(int row, int field) const {
        return rowsHeldElsewhere_ ? heldValue(row, field) : rows_.at(row).values.at(field);
    }
    // Takes the columns just read, with the look-up table of fieldIndex for them.
    void adoptColumns(const QList<ColumnInfo>& cols);
    void indexColumns();
    void fire(const Handler& h) {
        if (h) h(*this);
    }
    void setCurrent(int row, bool scrollEvents = true);
    void notifyReset();
    void notifyScroll();
    void checkBrowseMode();
    void postSelf();
    void requireActive() const;
    void checkWritable() const;
    void startInsert(int at);
    void setFieldValue(int index, const QVariant& v);
    void emitOrDefer(int index);
    // Refusals that keep pending changes (see open/close/refresh above).
    bool detailsPending() const;
    void refuseMoveTo(int row) const;
    void refuseReread() const;
    // Closes without asking: the connection closing drops everything.
    void closeDropping();

    Connection* conn_;
    QString name_;
    QList<ColumnInfo> columns_;
    QVector<int> nameSlots_;  // open addressing on the folded column name: column + 1, 0 free
    quint64 columnsVersion_ = 0;
    QHash<QString, ColumnKind> fieldKinds_;  // by lower-case name
    QVector<Row> rows_;
    bool rowsHeldElsewhere_ = false;
    Row saved_;  // the record as it was before the edit, for cancel
    int cur_ = -1;
    State state_ = Inactive;
    bool bof_ = true, eof_ = true;
    bool readOnly_ = false;
    int displaySuspended_ = 0;
    int rowAtSuspend_ = -1;  // a walk that comes back to it has nothing to show
    bool pendingReset_ = false, pendingScroll_ = false;
    // Tables linked to this dataset as its details (Table::setMaster keeps the list).
    QList<QPointer<Dataset>> details_;

    friend class Field;
    friend class Connection;
    friend class Table;
};

}  // namespace corvane::db
