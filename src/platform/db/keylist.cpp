/*
 * Reads a query's rows as one block of UTF-8 text plus one end offset per value, and answers row
 * counts, nulls, raw bytes and client-form values from those two arrays. readRows fills both
 * through the connection's text callback, growing them by doubling and trimming them to size at
 * the end. fields_ fixes the row width, so a cell's index is row * fields_ + field. A value starts
 * where the previous cell ends, and a null keeps that running offset with nullBit set and takes no
 * bytes.
 */
#include "platform/db/keylist.h"

#include <algorithm>
#include <cstring>

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

namespace corvane::db {

KeyList::KeyList(Connection* conn, const QString& name, QObject* parent)
    : Query(conn, name, parent) {
    rowsHeldElsewhere_ = true;
}

void KeyList::readRows(QList<ColumnInfo>& columns, QVector<Row>&) {
    // Filled through raw pointers into blocks grown by doubling: an append per value
    // through the containers cost more than the engine's own reading of the list.
    QByteArray text;
    QVector<quint32> ends;
    qsizetype used = 0, cells = 0;
    columns = conn_->selectText(
        effectiveSql(), params_,
        [&](const char* const* value, const int* length, int count) {
            if (cells + count > ends.size())
                ends.resize(std::max(2 * ends.size(), cells + count) + 1024);
            quint32* end = ends.data() + cells;
            cells += count;
            for (int i = 0; i < count; ++i) {
                if (!value[i]) {
                    // A null records the current offset, so the next value's start can still be
                    // found from this cell once nullBit is masked off.
                    end[i] = quint32(used) | nullBit;
                    continue;
                }
                const qsizetype n = length[i];
                // The top bit marks a null, so every end must stay below 2^31 bytes of text.
                if (quint64(used + n) >= nullBit)
                    throw DbError(QStringLiteral("%1: 列表过长").arg(name()));
                if (used + n > text.size()) text.resize(std::max(2 * text.size(), used + n) + 4096);
                std::memcpy(text.data() + used, value[i], size_t(n));
                used += n;
                end[i] = quint32(used);
            }
        },
        read_);
    // Only the text itself stays held.
    text.resize(used);
    text.squeeze();
    ends.resize(cells);
    ends.squeeze();
    text_ = std::move(text);
    ends_ = std::move(ends);
    fields_ = int(columns.size());
}

int KeyList::heldRowCount() const {
    // With no columns this answers 0 rather than dividing by zero.
    return fields_ > 0 ? int(ends_.size() / fields_) : 0;
}

bool KeyList::isNullAt(int row, int field) const {
    return ends_.at(qsizetype(row) * fields_ + field) & nullBit;
}

QByteArrayView KeyList::utf8(int row, int field) const {
    const qsizetype cell = qsizetype(row) * fields_ + field;
    // For example, with ends 3, 3|nullBit, 7, cell 2 runs from byte 3 for 4 bytes.
    const quint32 start = startOf(cell), end = ends_.at(cell) & ~nullBit;
    return QByteArrayView(text_.constData() + start, end - start);
}

QVariant KeyList::heldValue(int row, int field) const {
    if (isNullAt(row, field)) return {};
    const QByteArrayView bytes = utf8(row, field);
    const QString text = QString::fromUtf8(bytes.data(), bytes.size());
    // Made in the client's form when asked for: a list shows a screenful of its rows.
    switch (columns_.at(field).kind) {
        case ColumnKind::Int:
        case ColumnKind::Serial:
            return int(text.toLongLong());
        case ColumnKind::Real:
        case ColumnKind::Money:
            return text.toDouble();
        case ColumnKind::DateTime: {
            const QDateTime wall = wallTime(text);
            return wall.isValid() ? QVariant(wall) : QVariant();
        }
        default:
            return text;
    }
}

void KeyList::dropHeldRows() {
    text_ = QByteArray();
    ends_ = QVector<quint32>();
}

qsizetype KeyList::heldBytes() const {
    return text_.capacity() + ends_.capacity() * qsizetype(sizeof(quint32));
}

}  // namespace corvane::db
