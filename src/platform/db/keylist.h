#pragma once
#include <QByteArray>
#include <QVector>

#include "platform/db/backend.h"
#include "platform/db/query.h"

namespace corvane::db {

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
    qsizetype textBytes() const { return text_.size(); }
    // How a server hands the rows over (see Statement::TextRead); batched unless set.
    void setTextRead(Statement::TextRead how) { read_ = how; }

  protected:
    void readRows(QList<ColumnInfo>& columns, QVector<Row>& rows) override;
    int heldRowCount() const override;
    QVariant heldValue(int row, int field) const override;
    void dropHeldRows() override;

  private:
    static constexpr quint32 nullBit = 0x80000000u;
    quint32 startOf(qsizetype cell) const { return cell == 0 ? 0 : ends_.at(cell - 1) & ~nullBit; }

    QByteArray text_;
    QVector<quint32> ends_;  // where each value's text ends in text_, nullBit for a null
    int fields_ = 0;
    Statement::TextRead read_ = Statement::TextRead::Batched;
};

}  // namespace corvane::db
