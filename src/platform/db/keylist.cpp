#include "platform/db/keylist.h"

#include <algorithm>

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

namespace corvane::db {

KeyList::KeyList(Connection* conn, const QString& name, QObject* parent)
    : Query(conn, name, parent) {
    rowsHeldElsewhere_ = true;
}

void KeyList::readRows(QList<ColumnInfo>& columns, QVector<Row>&) {
    QByteArray text;
    QVector<quint32> ends;
    columns = conn_->selectText(
        effectiveSql(), params_, [&](const char* const* value, const int* length, int count) {
            for (int i = 0; i < count; ++i) {
                if (!value[i]) {
                    ends.append(quint32(text.size()) | nullBit);
                    continue;
                }
                // Doubling by hand: an append that finds no room may grow by little.
                if (text.capacity() - text.size() < length[i])
                    text.reserve(std::max<qsizetype>(2 * text.capacity(), text.size() + length[i]) +
                                 4096);
                text.append(value[i], length[i]);
                if (quint64(text.size()) >= nullBit)
                    throw DbError(QStringLiteral("%1: 列表过长").arg(name()));
                ends.append(quint32(text.size()));
            }
        });
    // The block grew by doubling; what stays held is the text itself.
    text.squeeze();
    ends.squeeze();
    text_ = std::move(text);
    ends_ = std::move(ends);
    fields_ = int(columns.size());
}

int KeyList::heldRowCount() const {
    return fields_ > 0 ? int(ends_.size() / fields_) : 0;
}

bool KeyList::isNullAt(int row, int field) const {
    return ends_.at(qsizetype(row) * fields_ + field) & nullBit;
}

QByteArrayView KeyList::utf8(int row, int field) const {
    const qsizetype cell = qsizetype(row) * fields_ + field;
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
