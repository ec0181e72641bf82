#pragma once
#include <QByteArray>
#include <QVector>
#include <map>

#include "platform/db/backend.h"
#include "platform/db/query.h"

namespace corvane::db {

// The statements of a list read a page at a time, each with the list's own parameters and
// those named here. The rows must have a total order in which a row is found by its anchor
// column alone (a unique number).
struct KeyListPages {
    QString count;   // how many rows the list has
    QString head;    // :page_rows rows from :skip, in list order
    QString tail;    // :page_rows rows from :skip counted from the end, the last first
    QString after;   // :page_rows rows after the row whose anchor is :anchor, in list order
    QString before;  // :page_rows rows before that row, the nearest first
    QString rank;    // how many rows come before that row
    QString prefix;  // for the list's owner: a search the list does not know (see seekRow)
    QString anchorField;
    int pageRows = 100;
};

// A read-only query whose rows are kept packed: every value's text, as the engine gives
// it, in one block of UTF-8 and four bytes per value to find it, so a list of a hundred
// thousand contracts costs little more than its text. A value is made in the client's form
// of its column (number, date-time, text; a null as no value) only when it is asked for.
class KeyList : public Query {
    Q_OBJECT
  public:
    KeyList(Connection* conn, const QString& name, QObject* parent = nullptr);

    // The stored bytes of a value, without a copy (empty for a null).
    QByteArrayView utf8(int row, int field) const;
    bool isNullAt(int row, int field) const;
    // Bytes held for the rows, and the part of them that is the values' own text.
    qsizetype heldBytes() const;
    qsizetype textBytes() const;
    // How a server hands the rows over (see Statement::TextRead); batched unless set.
    void setTextRead(Statement::TextRead how) { read_ = how; }

    // Read a page at a time from the next opening on (the statement set by setSql is then
    // not run): the opening reads the first page only; a row asked for that is not held is
    // read with the page around it, by a seek from a held neighbour where there is one.
    // The rows are counted only when something needs their number (recordCount, a jump
    // with no neighbour held); a short page read on past the rows held gives it as well.
    // Empty statements read the whole list again.
    void setPages(const KeyListPages& pages) { pages_ = pages; }
    bool paged() const { return !pages_.count.isEmpty(); }
    const KeyListPages& pages() const { return pages_; }
    // Rows held from the first on without a gap: what can be searched without the engine.
    int leadingHeldRows() const;
    // The row of the first row that statement (its list's parameters and binds) gives, found
    // by its anchor's rank; -1 when it gives none. That row is held afterwards. Paged only.
    int seekRow(const QString& statement, const QVariantMap& binds) const;

  protected:
    void readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) override;
    int heldRowCount() const override;
    bool heldRowExists(int row) const override;
    int heldRowsKnown() const override;
    bool heldRowsCounted() const override { return counted_; }
    QVariant heldValue(int row, int field) const override;
    void dropHeldRows() override;

  private:
    static constexpr quint32 nullBit = 0x80000000u;
    // Rows packed as the whole list's are: one block of text, the end of each value.
    struct Block {
        QByteArray text;
        QVector<quint32> ends;  // where each value's text ends in text, nullBit for a null
        int rows = 0;
    };
    // Reads a statement's rows into a block; reversed puts them in the opposite order.
    QList<ColumnInfo> readBlock(const QString& sql, const QVariantMap& binds, Block& block,
                                bool reversed) const;
    // The block holding row, read with its page when it is not held (null when the engine
    // has no such row any longer).
    const Block* blockOf(int row) const;
    void fetchAround(int row) const;
    void keep(int first, Block&& block) const;
    QVariantMap binds(std::initializer_list<std::pair<QString, QVariant>> own) const;
    QString anchorOf(int row) const;
    // The row after the last one held (blocks lie in order, a gap may precede each).
    int heldEnd() const;
    void countRows() const;

    Block all_;  // the whole list, when it is not paged
    int fields_ = 0;
    Statement::TextRead read_ = Statement::TextRead::Batched;
    KeyListPages pages_;
    // The paged list's row count, once counted_: until then it has more rows than it holds.
    mutable int rows_ = 0;
    mutable bool counted_ = true;
    int anchorField_ = -1;
    // The paged list's rows read so far, by the row each block begins with.
    mutable std::map<int, Block> blocks_;
    mutable const Block* lastBlock_ = nullptr;
    mutable int lastFirst_ = 0;
};

}  // namespace corvane::db
