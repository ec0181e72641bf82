#pragma once
#include <QHash>
#include <QStringList>
#include <QVariantList>

#include "platform/db/dataset.h"
#include "platform/db/transaction_scope.h"

namespace corvane::db {

class Backend;
class Statement;

// A dataset bound to one server table: index order, key range, master-detail link,
// read-only switch and cached updates. Cached changes are kept with the values as read
// and applied in one transaction that finds each stored row by all those values, so a row
// another user changed meanwhile makes the apply fail and every change stays pending.
class Table : public Dataset {
    Q_OBJECT
  public:
    Table(Connection* conn, const QString& name, QObject* parent = nullptr);
    ~Table() override;

    void setTableName(const QString& t) {
        table_ = t;
        forgetStatements();
    }
    const QString& tableName() const { return table_; }
    // Fields of the index order, separated by ';'.
    void setIndexFieldNames(const QString& names);
    const QStringList& indexFields() const { return index_; }

    // Key range on the leading index fields; applyRange re-reads. A re-read that would drop
    // pending changes is refused (PendingChangesError) and the range read last stays.
    void setRange(const QVariantList& start, const QVariantList& end);
    void applyRange();
    void cancelRange();
    bool hasRange() const { return !rangeStart_.isEmpty(); }

    // Detail of master: its rows are those whose detailFields equal the master's
    // current masterFields. Re-read whenever another master row becomes current; while the
    // detail holds pending changes the master refuses to move (see Dataset).
    void setMaster(Dataset* master, const QStringList& masterFields,
                   const QStringList& detailFields);

    void setCachedUpdates(bool on) { cached_ = on; }
    bool cachedUpdates() const { return cached_; }
    bool updatesPending() const override;
    // Sends this table's pending changes in one transaction.
    void applyUpdates();
    // Sends the pending changes of several tables, in the order given, in one transaction.
    // On any failure: rolled back, DbError thrown, all changes still pending.
    // The current rows of the verify tables (the contract header when only its lines
    // changed) are checked in the same transaction, first: a row no longer stored with the
    // values it was read with fails the apply as a conflict although nothing of it is
    // written, and the check holds the row until the commit.
    // A row another workstation changed fails as ConflictError; a lock held too long as
    // BusyError; a transaction the engine rolls back to let another through runs again, up
    // to applyAttempts times in all, then fails as BusyError (see runTransaction).
    static void applyUpdates(Connection& conn, const QList<Table*>& tables,
                             const QList<Table*>& verify = {});
    static constexpr int applyAttempts = kTransactionAttempts;
    // Drops every pending change and shows the rows as read, then reads them again to show
    // what is stored now; with the server gone the rows as read stay, and no statement is
    // tried once the connection is known lost. A master whose details still hold changes
    // cannot be read again: cancel those first, or all at once with the list form, which
    // takes details before their masters.
    void cancelUpdates();
    static void cancelUpdates(const QList<Table*>& tables);
    // Checks, in the caller's transaction, that the current row is stored as read (when no
    // update of it does so) and holds it until the commit; throws ConflictError otherwise.
    void verifyCurrent(Connection& conn);
    // Checks, in the caller's transaction, that what was read is stored as read: every row
    // with its values as read and no row added; throws ConflictError otherwise. For a table
    // without pending changes (what a signer was shown).
    void verifyRowsAsRead(Connection& conn);
    // A detail whose master moved while the server was gone holds no rows rather than
    // another master row's: this reads them now (throws what the read throws). Rules call it
    // before anything may change the master, whose save counts the detail's rows.
    void readIfBehindMaster();

  protected:
    void readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) override;
    void storePost(Row& row, bool inserted) override;
    void placeInIndexOrder();
    void storeDelete(int r) override;
    void initNewRecord(Row& row) override;
    void resetPending() override;

  private:
    // Sends what is posted, without posting a record still being edited (a post in
    // progress reaches here through storePost when updates are not cached).
    static void sendPosted(Connection& conn, const QList<Table*>& tables,
                           const QList<Table*>& verify = {});
    // What an apply wrote of this table: each row sent, with the values it is now stored
    // with (the serial value the server gave a new row included), to take on once committed.
    struct Sent {
        int row;
        QVector<QVariant> stored;  // an updated row's values as now stored
        QVariant serial;           // a new row's serial value
        QList<int> columns;        // the columns the statement wrote
    };
    using Written = QList<Sent>;
    void writePending(Connection& conn, Written& written);
    void commitPending(Written& written);
    // Columns of a modified row whose value differs from the one read.
    QList<int> changedColumns(Row& row);
    // Makes the stored form of a row this client inserted from the values it holds.
    void settleOriginal(Row& row);
    // The statements a save sends, made once the columns are known: every comparable
    // column compared with a '?' value identifies a stored row by the values read.
    struct Statements {
        QString table;
        QString where;
        QList<int> whereBinds;  // the column whose value read each marker of where takes
        QString insert;         // every column but the serial one
        QList<int> insertCols;
        QString serial;     // the serial column's name, if the table has one
        QString remove;     // by the values read
        QString verifyKey;  // the column the verifying update sets to itself
        QString verify;
    };
    const Statements& statements(Backend& be);
    const QString& updateText(Backend& be, const QList<int>& changed);
    // Binds the values read to the WHERE markers, from position pos; answers the next one.
    int bindOriginal(Statement& q, int pos, const QVector<QVariant>& original) const;
    QVariantList currentMasterKey() const;
    void masterMoved();
    // Reads the detail again when its master moved while it held pending changes.
    void followMaster();
    // Shows the rows as read without asking the server: changed rows take their values as
    // read back, new ones go, deleted ones come back in index order.
    void restoreAsRead();
    void takeValuesAsRead(Row& row);
    // The index order of two rows, by the fields given (fieldIndex of each index field).
    QList<int> indexFieldIndexes() const;
    bool inIndexOrder(const Row& x, const Row& y, const QList<int>& fields) const;

    // The select of one shape (how many range fields, whether linked to a master), made
    // once with the names of its markers.
    struct Select {
        QString sql;
        QList<int> rangeCols;
        QStringList rangeFrom, rangeTo;
        QList<int> detailCols;
        QStringList detailNames;
        QString count;  // how many rows the same condition finds
    };
    // The values of a select's markers for what was last read.
    QVariantMap readBinds(Backend& be, const QList<ColumnInfo>& columns, const Select& s) const;
    const Select& selectFor(Backend& be, const QList<ColumnInfo>& columns, int rangeFields,
                            bool detail);
    int columnIndex(const QList<ColumnInfo>& columns, const QString& name) const;
    void forgetStatements();

    QString table_;
    QStringList index_;
    QVariantList rangeStart_, rangeEnd_;
    QVariantList readStart_, readEnd_;  // the range of the rows read
    QPointer<Dataset> master_;
    QStringList masterFields_, detailFields_;
    QVariantList masterKey_;
    bool behindMaster_ = false;  // no rows: the read for the master's row met no server
    bool cached_ = true;
    QVector<QVector<QVariant>> deleted_;  // originals of rows deleted but not yet applied
    Statements stmts_;
    bool stmtsReady_ = false;
    QHash<QList<int>, QString> updateTexts_;  // by the columns an update sets
    QHash<int, Select> selects_;              // by shape
    quint64 selectGeneration_ = 0;
};

// Binds a contract's pair as the module reads it: header to the contract headers in number
// order, lines to their lines in number and sequence order, as the header's detail.
void bindContractTables(Table& header, Table& lines);

// One contract's header and lines on a connection, bound as above and read, the header
// restricted to that number (an unknown number reads none): a contract the way the editor
// holds it, for whatever saves through the client layer without the data module.
struct ContractTables {
    Table header, lines;
    ContractTables(Connection& conn, const QString& orderno);
};

// A server procedure with named inputs and outputs ("@user_code", "@out_orderno").
class StoredProc {
  public:
    StoredProc(Connection* conn, const QString& name) : conn_(conn), name_(name) {}
    void setParam(const QString& name, const QVariant& value) { inputs_[name] = value; }
    void clearParams() {
        inputs_.clear();
        outputs_.clear();
    }
    void execProc();
    QVariant output(const QString& name) const { return outputs_.value(name); }

  private:
    Connection* conn_;
    QString name_;
    QVariantMap inputs_, outputs_;
};

}  // namespace corvane::db
